/*
 * Runs the vorl-render command line. parseOptions turns the arguments into Options, then
 * runRenderer prints help, a parameter or program listing, runs a soak, or renders. A render loads
 * the events (a MIDI file, an event list or the demo phrase). applySettings then applies a saved
 * state, polyphony, MPE, tuning, program, preset and --set values in that order, and
 * loadAutomation reads the lanes. renderEvents feeds events and automation to the processor block
 * by block and hands the kept samples to a WAV or AIFF writer. The writer works on a Destination's
 * work file, which is put in place only after the render succeeded and gave finite samples.
 */
#include "Render.h"

#include "PluginProcessor.h"
#include "engine/tempo/NoteValues.h"
#include "plugin/TuningFile.h"
#include "SongPlayHead.h"
#include "presets/UserPresets.h"
#include "state/PolyphonyState.h"
#include "state/SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>

namespace vr
{

// runRenderer prints this to stdout for -h and --help, before doing any other work.
const char* const usageText =
    "usage: vorl-render [options] [INPUT]\n"
    "\n"
    "Renders INPUT through Vorl to a WAV file. INPUT is a Standard MIDI File (.mid, .midi) or a\n"
    "plain event list, one '<sample> <b0> <b1> <b2>' per line (bytes decimal or 0x-hex, '#' starts\n"
    "a comment line). Without INPUT a built-in demo phrase plays.\n"
    "\n"
    "options:\n"
    "  -o FILE              output file (default vorl.wav)\n"
    "  --program N|NAME     factory program by index or name\n"
    "  --preset FILE        a preset saved from the editor, after the program\n"
    "  --set ID=VALUE       set a parameter in plain units, after the program and preset (repeatable)\n"
    "  --automate ID=FILE   move a parameter during the render: FILE holds '<sample> <value>' lines,\n"
    "                       the value in plain units as for --set, samples never going back; each\n"
    "                       point is set before the block that holds its sample, the last of a\n"
    "                       block winning (repeatable, one file a parameter)\n"
    "  --state FILE         restore a saved state block before the program and settings\n"
    "  --save-state FILE    write the state block that was rendered with\n"
    "  --voices N           polyphony: 8, 16, 24, 32, 48 or 64 voices (default 16, or the state's)\n"
    "  --mpe                play MPE from the start (the lower zone: master channel 1, members 2-16),\n"
    "                       for MIDI files that lack the configuration message\n"
    "  --scl FILE           play in the Scala scale FILE (.scl), after the state's tuning\n"
    "  --kbm FILE           with the Scala keyboard mapping FILE (.kbm): which key plays which degree,\n"
    "                       and the reference key and frequency (default key 60 plays the first\n"
    "                       degree, key 69 sounds 440 Hz)\n"
    "  --list-programs      print the factory programs and exit\n"
    "  --list-params        print the parameters (id, name, range, default, unit) and exit\n"
    "  --soak MINUTES       play random notes, expression (MPE, pressure) and tuning changes through\n"
    "                       random automation for MINUTES of audio at each common sample rate and\n"
    "                       report; writes no file\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            block size (default 512)\n"
    "  --channels 1|2       output channels (default 2)\n"
    "  --length SECONDS     length before the tail; later events are dropped\n"
    "                       (default: up to the last event)\n"
    "  --tail SECONDS       then render until half a second of silence, at most this long\n"
    "                       (default 8; 0 stops at once)\n"
    "  --bits 16|24|32f     sample format (default 24)\n"
    "  --tempo BPM          play as a host's song from bar 1 at BPM, which synced tremolo and phaser\n"
    "                       follow (default: no song; they run free at 120 BPM)\n"
    "  -h, --help           show this text\n"
    "\n"
    "The output format follows the file name: .aif or .aiff for AIFF, anything else WAV.\n"
    "Values for --set and --automate may carry a unit: 300ms, 0.3s, 45%, +2dB, 4.5Hz, 2st; --set takes\n"
    "a note value for tremRate and phRate (1/8, 1/4., 1/8T), which they play while synced.\n"
    "\n"
    "examples:\n"
    "  vorl-render -o demo.wav                          the demo phrase\n"
    "  vorl-render --program \"neo soul\" song.mid       a MIDI file on a factory program\n"
    "  vorl-render --set release=300ms --set bell=45% --bits 16 -o keys.aiff song.mid\n"
    "  vorl-render --automate output=out.txt song.mid   out.txt: lines such as '96000 -12dB'\n"
    "  vorl-render --tempo 96 --set tremSync=1 --set tremDepth=60% song.mid   tremolo on the song's beat\n"
    "  vorl-render --scl 19edo.scl song.mid              a song in 19 equal steps to the octave\n"
    "  vorl-render --list-programs\n";

namespace
{
constexpr float silenceLevel = 1.0e-5f; // -100 dBFS
// A frame counts as silent when its loudest channel is below silenceLevel. renderEvents ends the
// tail after this many seconds of such frames in a row, e.g. 24000 frames at 48000 Hz.
constexpr double silenceSecondsToStop = 0.5;

// Accepts a string only when strtod consumes all of it and the result is finite. '12abc', 'nan',
// 'inf' and out-of-range values that set errno all fail. Leading whitespace passes, since strtod
// skips it.
bool parseNumber (const std::string& text, double& value)
{
    if (text.empty())
        return false;

    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod (begin, &end);
    return errno == 0 && end != begin && *end == '\0' && std::isfinite (value);
}

// Any whole number strtod can read is accepted, so '16', '16.0' and '1.6e1' all give 16. The 1e9
// bound keeps the cast to int in range.
bool parseWholeNumber (const std::string& text, int& value)
{
    double parsed = 0.0;
    if (! parseNumber (text, parsed) || parsed != std::floor (parsed) || std::abs (parsed) > 1.0e9)
        return false;

    value = (int) parsed;
    return true;
}

// getFileExtension includes the dot, which is why the lists carry it. The comparison ignores case,
// so 'SONG.MID' counts as a MIDI file.
bool hasExtension (const std::string& path, std::initializer_list<const char*> extensions)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
    for (const auto* e : extensions)
        if (ext.equalsIgnoreCase (e))
            return true;
    return false;
}

// Text that parses as a whole number is taken only as an index and never compared with names, so
// an out-of-range number fails. Otherwise the first program whose name matches, ignoring case,
// wins.
bool resolveProgram (VorlProcessor& processor, const std::string& wanted, int& index)
{
    int parsed = 0;
    if (parseWholeNumber (wanted, parsed))
    {
        index = parsed;
        return parsed >= 0 && parsed < processor.getNumPrograms();
    }

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        if (processor.getProgramName (i).equalsIgnoreCase (juce::String (wanted)))
        {
            index = i;
            return true;
        }
    }
    return false;
}

// e.g. 96000 samples at 48000 Hz gives '2.00 s'.
std::string describeSeconds (int64_t samples, double sampleRate)
{
    return juce::String ((double) samples / sampleRate, 2).toStdString() + " s";
}

// A bar on stderr, redrawn only when the percentage moves.
ProgressCallback progressBar()
{
    // The lambda is mutable so lastPercent survives between calls; starting at -1 makes the first
    // call draw. A total of 0 or less shows a full bar, and '\r' makes each draw overwrite the
    // last. e.g. done 30 of total 120 gives 25% with 10 of the 40 cells filled.
    return [lastPercent = -1] (int64_t done, int64_t total) mutable {
        constexpr int width = 40;
        const double fraction = total > 0 ? std::min (1.0, (double) done / (double) total) : 1.0;
        const int percent = (int) (fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = (int) (fraction * width);
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), '.').c_str(), percent);
        std::fflush (stderr);
    };
}

// Shows only the two ends of the range, not its skew or step.
std::string describeRange (const juce::NormalisableRange<float>& range)
{
    return juce::String (range.start).toStdString() + ".." + juce::String (range.end).toStdString();
}

// Writes all of `size` bytes, however many calls it takes. Returns 0 or the error number.
int writeAll (int fd, const char* data, size_t size)
{
    // A write interrupted by a signal (EINTR) is retried, and a partial write advances the pointer
    // and loops. A write returning 0 is reported as EIO, so the loop cannot spin forever.
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        size -= (size_t) written;
    }
    return 0;
}

// Where a finished file goes. A regular file, or a name not taken yet, is written as a temporary
// sibling that replaces it only when complete, so a failed render leaves the old file whole.
// Anything else (/dev/null, a named pipe, a terminal) must not be renamed over, which would put a
// regular file where the device was: the content is finished in a temporary file elsewhere, then
// written into the target as it stands. Symbolic links are followed, never replaced.
class Destination
{
public:
    // stat follows symbolic links, so a link to a regular file counts as that file. If stat fails
    // because the name is not taken, both flags stay false and the path is used as given.
    explicit Destination (const std::string& path)
        : name (path), target (juce::File::getCurrentWorkingDirectory().getChildFile (path))
    {
        struct stat info {};
        if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        {
            directory = S_ISDIR (info.st_mode);
            // Anything that exists and is neither a regular file nor a directory (a device, a
            // pipe, a terminal) is written in place.
            inPlace = ! S_ISREG (info.st_mode) && ! directory;
            if (S_ISREG (info.st_mode))
                if (char* real = ::realpath (target.getFullPathName().toRawUTF8(), nullptr))
                {
                    // The resolved real path puts the temporary sibling and the final rename
                    // beside the real file, leaving the link itself as it was.
                    target = juce::File (juce::String::fromUTF8 (real));
                    std::free (real);
                }
        }

        // The WAV and AIFF writers seek back to finish the header, which a pipe cannot, so even
        // an in-place target gets a complete file to copy.
        if (inPlace)
            temporary = std::make_unique<juce::TemporaryFile> (target.getFileExtension());
        else
            temporary = std::make_unique<juce::TemporaryFile> (target);
    }

    // runRenderer checks this before writing and gives up on a directory.
    bool isDirectory() const { return directory; }
    juce::File workFile() const { return temporary->getFile(); }

    // Moves or copies the finished work file to the target.
    bool commit (std::string& error) const
    {
        // A target that is not in place is a regular file or a new name, so the finished temporary
        // replaces it in one move.
        if (! inPlace)
        {
            if (temporary->overwriteTargetFileWithTemporary())
                return true;
            error = "cannot move the finished file to '" + name + "'";
            return false;
        }

        juce::FileInputStream finished (workFile());
        // Opened without O_CREAT or O_TRUNC because the target already exists here, and a device
        // or pipe is written into as it stands.
        const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        int failure = fd < 0 ? errno : 0;
        // A work file that cannot be opened for reading counts as an I/O failure.
        if (failure == 0 && ! finished.openedOk())
            failure = EIO;

        std::vector<char> chunk (1 << 16);
        while (failure == 0 && ! finished.isExhausted())
        {
            const int got = finished.read (chunk.data(), (int) chunk.size());
            // A read of 0 or fewer bytes ends the copy, the same as reaching the end.
            if (got <= 0)
                break;
            failure = writeAll (fd, chunk.data(), (size_t) got);
        }
        // A close error is reported only when nothing failed before it, so the first error is the
        // one given.
        if (fd >= 0 && ::close (fd) != 0 && failure == 0)
            failure = errno;

        if (failure != 0)
            error = "cannot write '" + name + "': " + std::strerror (failure);
        return failure == 0;
    }

private:
    std::string name;
    juce::File target;
    bool directory = false;
    bool inPlace = false;
    std::unique_ptr<juce::TemporaryFile> temporary;
};

// Without INPUT the demo phrase is built for the rate. .mid and .midi files go to the MIDI reader,
// and anything else is read as an event-list text.
bool loadEvents (const Options& options, std::vector<TimedEvent>& events, std::string& error)
{
    if (options.input.empty())
    {
        events = demoPhrase (options.sampleRate);
        return true;
    }

    if (hasExtension (options.input, { ".mid", ".midi" }))
        return readMidiFile (options.input, options.sampleRate, events, error);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.input);
    juce::FileInputStream stream (file);
    // existsAsFile turns away a missing path or a directory; openedOk turns away a file that
    // cannot be read.
    if (! file.existsAsFile() || ! stream.openedOk())
    {
        error = "cannot read '" + options.input + "'";
        return false;
    }

    if (! parseEventList (stream.readEntireStreamAsString().toStdString(), events, error))
    {
        // The parser's message gets the input's name put in front of it, so the user sees which
        // file failed.
        error = options.input + ": " + error;
        return false;
    }
    return true;
}
} // namespace

// Walks the arguments once, and each option that takes a value consumes the next argument. A
// repeated option overwrites the earlier value, except --set and --automate, which add entries in
// command-line order. At most one argument not starting with '-' is allowed, and it becomes the
// input.
bool parseOptions (const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i past the value, so the value is never read again as an option. An option
        // given as the last argument fails with an error.
        auto value = [&] (std::string& out) {
            if (i + 1 >= args.size())
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto fail = [&] (const std::string& what) {
            error = "bad value for " + arg + ": " + what;
            return false;
        };

        std::string text;
        if (arg == "-h" || arg == "--help")
        {
            options.showHelp = true;
        }
        else if (arg == "-o")
        {
            if (! value (options.output))
                return false;
            if (options.output.empty())
                return fail ("empty file name");
        }
        else if (arg == "--program")
        {
            if (! value (options.program))
                return false;
        }
        else if (arg == "--preset")
        {
            if (! value (options.presetFile))
                return false;
            if (options.presetFile.empty())
                return fail ("empty file name");
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            // One branch serves both file options; the same ternary picks the field to fill and
            // then the field to check.
            if (! value (arg == "--state" ? options.stateFile : options.saveStateFile))
                return false;
            if ((arg == "--state" ? options.stateFile : options.saveStateFile).empty())
                return fail ("empty file name");
        }
        else if (arg == "--voices")
        {
            int voices = 0;
            if (! value (text))
                return false;
            if (! parseWholeNumber (text, voices) || ! vl::isPolyphonyChoice (voices))
                return fail ("'" + text + "' (" + vl::polyphonyChoicesText() + ")");
            options.voices = voices;
        }
        else if (arg == "--mpe")
        {
            options.mpe = true;
        }
        else if (arg == "--scl" || arg == "--kbm")
        {
            auto& file = arg == "--scl" ? options.scaleFile : options.mappingFile;
            if (! value (file))
                return false;
            if (file.empty())
                return fail ("empty file name");
        }
        else if (arg == "--list-programs")
        {
            options.listPrograms = true;
        }
        else if (arg == "--list-params")
        {
            options.listParams = true;
        }
        else if (arg == "--soak")
        {
            if (! value (text))
                return false;
            // Zero and negative minutes are refused, since runRenderer takes soakMinutes > 0 to
            // mean a soak was asked for. The most allowed is 600 minutes.
            if (! parseNumber (text, options.soakMinutes) || options.soakMinutes <= 0.0 || options.soakMinutes > 600.0)
                return fail ("'" + text + "' (minutes, more than 0)");
        }
        else if (arg == "--set")
        {
            if (! value (text))
                return false;
            const auto equals = text.find ('=');
            // The value after '=' is not checked here. applySettings parses it once the parameter
            // is known, so it can read note names for synced rates.
            if (equals == std::string::npos || equals == 0)
                return fail ("'" + text + "' (expected ID=VALUE)");
            options.settings.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        }
        else if (arg == "--automate")
        {
            if (! value (text))
                return false;
            const auto equals = text.find ('=');
            // Unlike --set, --automate also needs something after '=', because it names a file.
            if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
                return fail ("'" + text + "' (expected ID=FILE)");
            options.automation.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        }
        else if (arg == "--rate")
        {
            if (! value (text))
                return false;
            if (! parseNumber (text, options.sampleRate) || options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                return fail ("'" + text + "' (a rate from 8000 to 768000 Hz)");
        }
        else if (arg == "--block")
        {
            if (! value (text))
                return false;
            if (! parseWholeNumber (text, options.blockSize) || options.blockSize < 1 || options.blockSize > 65536)
                return fail ("'" + text + "' (a block size from 1 to 65536)");
        }
        else if (arg == "--channels")
        {
            if (! value (text))
                return false;
            // Only the exact texts '1' and '2' are accepted, so '1.0' or '02' is refused.
            if (text != "1" && text != "2")
                return fail ("'" + text + "' (1 or 2)");
            options.channels = text == "1" ? 1 : 2;
        }
        else if (arg == "--length" || arg == "--tail")
        {
            if (! value (text))
                return false;
            double seconds = 0.0;
            if (! parseNumber (text, seconds) || seconds < 0.0 || seconds > 24.0 * 3600.0)
                return fail ("'" + text + "' (seconds, 0 or more)");
            // --length and --tail share the parsing and bounds (0 to 24 hours); only the field
            // written differs.
            if (arg == "--length")
                options.lengthSeconds = seconds;
            else
                options.tailSeconds = seconds;
        }
        else if (arg == "--tempo")
        {
            if (! value (text))
                return false;
            double bpm = 0.0;
            if (! parseNumber (text, bpm) || bpm < 1.0 || bpm > 1000.0)
                return fail ("'" + text + "' (a tempo from 1 to 1000 BPM)");
            options.tempo = bpm;
        }
        else if (arg == "--bits")
        {
            if (! value (text))
                return false;
            // '32f' is stored as 32, and runRenderer refuses 32 for AIFF. A plain '32' is refused
            // here.
            if (text == "16" || text == "24")
                options.bits = std::stoi (text);
            else if (text == "32f")
                options.bits = 32;
            else
                return fail ("'" + text + "' (16, 24 or 32f)");
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            // Anything longer than one character that starts with '-' is an unknown option. A lone
            // '-' falls through and becomes the input name.
            error = "unknown option " + arg;
            return false;
        }
        else
        {
            if (! options.input.empty())
            {
                error = "more than one input: '" + options.input + "' and '" + arg + "'";
                return false;
            }
            options.input = arg;
        }
    }
    return true;
}

namespace
{
// A plain value with its unit, or for a rate that a sync switch can make a note value, the name of
// one ("1/8", "1/4.", "1/8T"): the rate the knob stands at for it.
bool parseSettingValue (const std::string& id, const std::string& text, double& value)
{
    // Only a parameter listed as a rate in vl::syncedRates tries a note name first.
    // rateForNoteName turns a name such as '1/8' into a knob value using that parameter's spec.
    // Any other text, and every other parameter, goes to parseValueWithUnit.
    const int index = vl::parameterIndex (id);
    const bool syncable = std::any_of (vl::syncedRates.begin(), vl::syncedRates.end(),
                                       [index] (const vl::SyncedRate& rate) { return rate.rate == index; });
    if (const auto rate = syncable ? vl::rateForNoteName (text, vl::parameterSpecs[(size_t) index]) : std::nullopt)
    {
        value = *rate;
        return true;
    }
    return parseValueWithUnit (text, value);
}
} // namespace

namespace
{
// --scl and --kbm take the place of the scale and mapping the state brought, if any.
bool applyTuning (VorlProcessor& processor, const Options& options, std::string& error)
{
    // Starts from the scale and mapping texts the processor already holds and replaces only the
    // ones given on the command line. Both are installed in one setTuning call, so --kbm alone
    // keeps the state's scale. Nothing is installed if a file cannot be read.
    auto files = processor.tuning();
    // Pairs each option's file name with the text field it replaces.
    for (const auto& [name, text] : { std::pair { &options.scaleFile, &files.scaleText }, std::pair { &options.mappingFile, &files.mappingText } })
    {
        if (name->empty())
            continue;
        juce::String reason;
        const auto contents = vl::readTuningFile (juce::File::getCurrentWorkingDirectory().getChildFile (*name), reason);
        if (! contents)
        {
            error = "cannot use '" + *name + "': " + reason.toStdString();
            return false;
        }
        *text = *contents;
    }

    std::string problem;
    // Runs even when neither file was given, passing the texts the processor already holds.
    if (! processor.setTuning (files, problem))
    {
        const bool both = ! options.scaleFile.empty() && ! options.mappingFile.empty();
        // The message names whichever of the two files were given; with both it joins them with
        // 'with'.
        error = "cannot play in '" + options.scaleFile + (both ? "' with '" : "") + options.mappingFile + "': " + problem;
        return false;
    }
    return true;
}
} // namespace

// Applies its sources in a fixed order, so each later one overrides the earlier: state block,
// polyphony, MPE, tuning files, program, preset, then each --set in command-line order. The first
// failure returns an error, and whatever was applied before it stays applied.
bool applySettings (VorlProcessor& processor, const Options& options, const std::function<void (const std::string&)>& warn,
                    std::string& error)
{
    if (! options.stateFile.empty())
    {
        juce::MemoryBlock block;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile);
        if (! file.existsAsFile() || ! file.loadFileAsData (block))
        {
            error = "cannot read '" + options.stateFile + "'";
            return false;
        }
        // The block is checked with parseStateBlock first, so a file that is not a state block
        // fails with an error before reaching setStateInformation.
        if (vl::parseStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        {
            error = "'" + options.stateFile + "' is not a Vorl state block";
            return false;
        }
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // options.voices is set only by --voices, so without that option the polyphony stays as the
    // state left it.
    if (options.voices)
        processor.setPolyphony (*options.voices);

    if (options.mpe)
        processor.setMpe (vl::MpeZones::standard());

    if (! applyTuning (processor, options, error))
        return false;

    // The program is applied after the state, so --program overrides the restored parameter
    // values, and the preset and --set values come later still.
    if (! options.program.empty())
    {
        int index = 0;
        if (! resolveProgram (processor, options.program, index))
        {
            error = "unknown program '" + options.program + "'";
            return false;
        }
        processor.applyProgram (index);
    }

    if (! options.presetFile.empty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
        juce::String message;
        const auto values = vl::readUserPreset (file, message);
        if (! values)
        {
            error = message.toStdString();
            return false;
        }
        processor.applyUserPreset (*values, file.getFileNameWithoutExtension());
    }

    for (const auto& [id, valueText] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
        {
            error = "unknown parameter id '" + id + "'";
            return false;
        }

        double value = 0.0;
        if (! parseSettingValue (id, valueText, value))
        {
            error = "malformed value '" + valueText + "' for " + id;
            return false;
        }

        const auto& range = parameter->getNormalisableRange();
        // An out-of-range value only draws a warning and is still passed on; the conversion to
        // 0..1 holds it to the range.
        if (value < range.start || value > range.end)
            warn (id + "=" + valueText + " is outside " + describeRange (range) + "; clamped");

        // setValueNotifyingHost takes the normalised 0..1 value, so the plain value is converted
        // through the parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }
    return true;
}

// Builds one lane per --automate option, holding its parameter and its points converted to 0..1.
// The lanes replace `automation` only when every file loaded, so on failure the caller's lanes are
// unchanged. fileOf remembers which file claimed each id, so a second file for the same parameter
// is refused by name.
bool loadAutomation (VorlProcessor& processor, const Options& options, const std::function<void (const std::string&)>& warn,
                     Automation& automation, std::string& error)
{
    Automation lanes;
    std::map<std::string, std::string> fileOf;
    for (const auto& [id, path] : options.automation)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
        {
            error = "--automate " + id + "=" + path + ": unknown parameter id '" + id + "'";
            return false;
        }
        if (const auto earlier = fileOf.find (id); earlier != fileOf.end())
        {
            error = "--automate " + id + "=" + path + ": " + id + " is already automated by '" + earlier->second + "'";
            return false;
        }
        fileOf[id] = path;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        juce::FileInputStream stream (file);
        if (! file.existsAsFile() || ! stream.openedOk())
        {
            error = "cannot read automation file '" + path + "'";
            return false;
        }

        std::vector<AutomationPoint> points;
        // parseAutomationList writes its message into `error`; the path is then put in front of
        // it.
        if (! parseAutomationList (stream.readEntireStreamAsString().toStdString(), points, error))
        {
            error = path + ": " + error;
            return false;
        }

        AutomationLane lane;
        lane.parameter = parameter;
        const auto& range = parameter->getNormalisableRange();
        for (const auto& point : points)
        {
            // Out-of-range points warn with their file line number and are then held to the range
            // by the normalised conversion.
            if (point.value < range.start || point.value > range.end)
                warn (path + ": line " + std::to_string (point.line) + ": " + id + " value "
                      + juce::String (point.value).toStdString() + " is outside " + describeRange (range) + "; clamped");
            lane.points.emplace_back (point.sample, parameter->convertTo0to1 ((float) point.value));
        }
        lanes.push_back (std::move (lane));
    }

    automation = std::move (lanes);
    return true;
}

// Tab-separated, one row per program. The description comes from vl::presets() at the same index
// as the program.
std::string programListing (VorlProcessor& processor)
{
    std::string text = "index\tname\tdescription\n";
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text += std::to_string (i) + "\t" + processor.getProgramName (i).toStdString() + "\t"
                + vl::presets()[(size_t) i].description + "\n";
    return text;
}

// Tab-separated, one row per entry of vl::parameterSpecs; the unit is derived from each spec's
// text.
std::string parameterListing()
{
    auto number = [] (float v) { return juce::String (v).toStdString(); };
    std::string text = "id\tname\tmin\tmax\tdefault\tunit\n";
    for (const auto& spec : vl::parameterSpecs)
        text += std::string (spec.id) + "\t" + spec.name + "\t" + number (spec.min) + "\t" + number (spec.max) + "\t"
                + number (spec.defaultValue) + "\t" + vl::unitOf (spec.text) + "\n";
    return text;
}

int64_t defaultLengthSamples (const std::vector<TimedEvent>& events)
{
    // No events gives length 0, so only the tail renders. Only the last event is read, so the
    // events are taken to be in sample order; a negative last sample counts as 0.
    return events.empty() ? 0 : std::max<int64_t> (events.back().sample, 0);
}

// Prepares the processor for the plan and renders blocks from sample 0 until `end`. Each block
// applies the automation points, gathers the MIDI events up to the block's end, calls
// processBlock, updates the stats and the silence check, and passes the kept samples to `sink`.
// Returns false only when `sink` refuses a block.
bool renderEvents (VorlProcessor& processor, const std::vector<TimedEvent>& events, const RenderPlan& plan,
                   const BlockSink& sink, const ProgressCallback& progress, RenderStats& stats,
                   const Automation& automation)
{
    const int block = plan.blockSize;
    processor.setPlayConfigDetails (0, plan.channels, plan.sampleRate, block);
    processor.prepareToPlay (plan.sampleRate, block);

    juce::AudioBuffer<float> buffer (plan.channels, block);
    juce::MidiBuffer midi;
    std::optional<SongPlayHead> song;
    if (plan.tempo)
        song.emplace (processor, *plan.tempo, plan.sampleRate);

    const auto silenceToStop = (int64_t) std::llround (silenceSecondsToStop * plan.sampleRate);
    // The longest the render can run. The silence check below can pull `end` in during the tail.
    int64_t end = plan.lengthSamples + plan.maxTailSamples;
    int64_t silentRun = 0;
    size_t nextEvent = 0;
    // For each lane, the index of its first point not yet applied.
    std::vector<size_t> nextPoint (automation.size(), 0);

    for (int64_t blockStart = 0; blockStart < end; blockStart += block)
    {
        // As a host automates: between blocks, each parameter to its last point inside the next one.
        for (size_t lane = 0; lane < automation.size(); ++lane)
        {
            const auto& points = automation[lane].points;
            const size_t first = nextPoint[lane];
            size_t& next = nextPoint[lane];
            // Consumes the points before the block's end and applies only the last one. e.g. a
            // block of 512 starting at 1024 with points at 1100 and 1500 is preceded by the 1500
            // value. Points before sample 0 all land before the first block.
            while (next < points.size() && points[next].first < blockStart + block)
                ++next;
            // A block with no new point leaves the parameter where the previous point set it.
            if (next > first)
                automation[lane].parameter->setValueNotifyingHost (points[next - 1].second);
        }

        midi.clear();
        for (; nextEvent < events.size(); ++nextEvent)
        {
            const auto& event = events[nextEvent];
            // An event at exactly lengthSamples is still played. The first event after it stops
            // the loop, and nextEvent never moves past it, so every later event is dropped.
            if (event.sample >= blockStart + block || event.sample > plan.lengthSamples)
                break;
            // Events before the start land in the first block at a negative offset.
            midi.addEvent (event.bytes.data(), event.size, (int) (event.sample - blockStart));
        }

        buffer.clear();
        // The play head is moved before processBlock so it reports this block's position.
        if (song)
            song->moveTo (blockStart);
        processor.processBlock (buffer, midi);

        // Trims the last block to `end`. e.g. end 1000 with blocks of 512: the block at 512 keeps
        // 488 samples.
        int keep = (int) std::min<int64_t> (block, end - blockStart);
        for (int i = 0; i < keep; ++i)
        {
            float loudest = 0.0f;
            for (int c = 0; c < plan.channels; ++c)
            {
                const float sample = buffer.getSample (c, i);
                // Once allFinite is false it stays false; runRenderer then discards the file.
                stats.allFinite = stats.allFinite && std::isfinite (sample);
                stats.sumOfSquares += (double) sample * sample;
                loudest = std::max (loudest, std::abs (sample));
            }
            stats.peak = std::max (stats.peak, loudest);

            // Silence is counted only from lengthSamples on, so a quiet passage inside the song
            // never ends the render.
            if (blockStart + i < plan.lengthSamples)
                continue;

            // The run counts consecutive silent frames, and any louder frame resets it to zero.
            silentRun = loudest < silenceLevel ? silentRun + 1 : 0;
            if (silentRun >= silenceToStop)
            {
                // Cuts the block after the frame that completed the run and moves `end` there.
                // That ends this inner loop and the outer one, and shrinks the total shown by the
                // progress bar.
                keep = i + 1;
                end = blockStart + keep;
            }
        }

        // The sink gets every channel's pointer but only the `keep` samples.
        if (! sink (buffer.getArrayOfReadPointers(), plan.channels, keep))
            return false;

        stats.samplesWritten += keep;
        if (progress)
            progress (blockStart + keep, end);
    }
    return true;
}

// runSoak sets this only around processBlock and its probe allocation. As a thread_local, it marks
// only the thread that sets it.
thread_local bool countingAllocations = false;
// Read before and after each rate's run; the difference is the count reported for processBlock.
std::atomic<long> allocationsSeen { 0 };

// Tunings the soak's player loads now and then: equal temperament, nineteen equal steps with
// some keys silent and A at 432 Hz, and a just scale.
const vl::TuningFiles soakTunings[] = {
    {},
    { "19 equal steps\n 1\n 63.157895\n", "7\n0\n127\n60\n69\n432.0\n1\n0\nx\n0\n" },
    { "Just major\n 7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n", {} },
};

// For each of six sample rates, builds a fresh processor on a random program with a block of 64 to
// 1024 samples, and for half the rates sets up a host song. It feeds `minutes` of audio's worth of
// random MIDI, parameter changes, polyphony, MPE and tuning switches and song jumps. A rate passes
// when every sample is finite, none exceeds 1 in magnitude and processBlock allocated nothing;
// returns 0 when all rates pass, else 3.
int runSoak (double minutes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    bool healthy = true;

    // Make sure the count can see an allocation at all before trusting a zero.
    countingAllocations = true;
    // A probe allocation made with the flag set: if allocationsSeen does not move, a zero count
    // would mean nothing.
    const auto* probe = new std::vector<int> (16);
    countingAllocations = false;
    const bool counting = allocationsSeen.load() > 0;
    delete probe;
    // Reset so the probe does not count against the first rate.
    allocationsSeen = 0;
    if (! counting)
        std::cout << "soak: this build cannot count allocations; that column is not checked\n";

    for (double rate : rates)
    {
        // Seeded from the rate, so the random choices for each rate repeat from one run to the
        // next.
        std::mt19937 rng ((unsigned) rate);
        VorlProcessor processor;
        // Picks a program index from 0 to 25.
        processor.setCurrentProgram ((int) (rng() % 26));
        // 64 shifted by 0..4 gives 64, 128, 256, 512 or 1024.
        const int block = 64 << (rng() % 5); // 64 .. 1024
        processor.prepareToPlay (rate, block);

        // Half the rates play inside a host's song, which now and then loops back two bars.
        std::optional<SongPlayHead> song;
        if (rng() % 2 == 0)
            song.emplace (processor, 60.0 + (double) (rng() % 121), rate);
        juce::int64 songPosition = 0;

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // Reserves room for the events up front.
        midi.ensureSize (4096);
        const auto& parameters = processor.getParameters();
        // e.g. 1 minute at 48000 Hz is 2,880,000 samples. The loop runs whole blocks, so the last
        // one may go past this.
        const auto total = (juce::int64) (minutes * 60.0 * rate);
        float loudest = 0.0f;
        long nonFinite = 0;
        const long allocationsBefore = allocationsSeen.load();

        for (juce::int64 done = 0; done < total; done += block)
        {
            midi.clear();
            for (int events = (int) (rng() % 4); events > 0; --events)
            {
                const int at = (int) (rng() % (unsigned) block);
                const int channel = 1 + (int) (rng() % 16); // with MPE on, most are member channels
                // Cases 0 and 1 both send note-ons, making them twice as likely as any other
                // event. CC 64 is the sustain pedal, CC 74 the MPE timbre dimension, and CC 120
                // and 123 are All Sound Off and All Notes Off.
                switch (rng() % 9)
                {
                    case 0: case 1: midi.addEvent (juce::MidiMessage::noteOn (channel, 24 + (int) (rng() % 90), (juce::uint8) (1 + rng() % 127)), at); break;
                    case 2: midi.addEvent (juce::MidiMessage::noteOff (channel, 24 + (int) (rng() % 90)), at); break;
                    case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, (int) (rng() % 128)), at); break;
                    case 4: midi.addEvent (juce::MidiMessage::pitchWheel (channel, (int) (rng() % 16384)), at); break;
                    case 5: midi.addEvent (juce::MidiMessage::aftertouchChange (channel, 24 + (int) (rng() % 90), (int) (rng() % 128)), at); break;
                    case 6: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, (int) (rng() % 128)), at); break;
                    case 7: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (int) (rng() % 128)), at); break;
                    default: midi.addEvent (juce::MidiMessage::controllerEvent (channel, rng() % 2 ? 120 : 123, 0), at); break;
                }
            }
            if (rng() % 4 == 0) // automation, as a host sends it between blocks
                parameters[(int) (rng() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (rng() % 10001) / 10000.0f);
            if (rng() % 256 == 0) // the player choosing another polyphony while notes ring
                processor.setPolyphony (vl::polyphonyChoices[rng() % vl::polyphonyChoices.size()]);
            if (rng() % 512 == 0) // ... switching MPE
                processor.setMpe (rng() % 2 == 0 ? vl::MpeZones::standard() : vl::MpeZones {});
            if (rng() % 512 == 0) // ... or loading a tuning
            {
                std::string problem;
                processor.setTuning (soakTunings[rng() % std::size (soakTunings)], problem);
            }

            if (song)
            {
                song->moveTo (songPosition);
                // One block in 1024 moves the song back by four seconds' worth of samples, not
                // below 0. Every other block advances it by the block size.
                songPosition = rng() % 1024 == 0 ? std::max<juce::int64> (0, songPosition - (juce::int64) (4 * rate)) : songPosition + block;
            }

            // Counting covers only processBlock, not the random MIDI, parameter and tuning calls
            // made above.
            countingAllocations = true;
            processor.processBlock (buffer, midi);
            countingAllocations = false;

            // Non-finite samples are counted on their own and kept out of `loudest`.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float v = buffer.getSample (c, i);
                    if (! std::isfinite (v))
                        ++nonFinite;
                    else
                        loudest = std::max (loudest, std::abs (v));
                }
        }

        const long allocations = allocationsSeen.load() - allocationsBefore;
        const bool ok = nonFinite == 0 && loudest <= 1.0f && allocations == 0;
        healthy = healthy && ok;
        std::cout << "soak: " << (int) rate << " Hz, block " << block << (song ? ", in a song" : "") << ", " << minutes << " min: largest sample "
                  << loudest << ", non-finite " << nonFinite << ", allocations in processBlock " << allocations
                  << (ok ? "" : "  <-- FAILED") << "\n";
    }

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes, as Linux reports it, so dividing by 1024 gives MiB.
    std::cout << "soak: peak memory " << usage.ru_maxrss / 1024 << " MiB; " << (healthy ? "all healthy" : "FAILED") << "\n";
    return healthy ? 0 : 3;
}

// Returns the exit code: 0 on success, 1 for file and I/O problems, 2 for bad arguments, settings
// or format choices, and 3 for non-finite output. A soak returns runSoak's 0 or 3.
int runRenderer (const std::vector<std::string>& args)
{
    auto fail = [] (const std::string& message, int code) {
        std::cerr << "vorl-render: error: " << message << "\n";
        return code;
    };

    Options options;
    std::string error;
    if (! parseOptions (args, options, error))
        return fail (error + " (see vorl-render --help)", 2);

    // Help, the parameter listing and the soak are handled before any processor exists. Help wins
    // over every other option.
    if (options.showHelp)
    {
        std::cout << usageText;
        return 0;
    }

    if (options.listParams)
    {
        std::cout << parameterListing();
        return 0;
    }

    // A soak ignores every other option and writes no file.
    if (options.soakMinutes > 0.0)
        return runSoak (options.soakMinutes);

    juce::ScopedJuceInitialiser_GUI juce;
    VorlProcessor processor;
    if (options.listPrograms)
    {
        std::cout << programListing (processor);
        return 0;
    }

    std::vector<TimedEvent> events;
    if (! loadEvents (options, events, error))
        return fail (error, 1);

    auto warn = [] (const std::string& message) { std::cerr << "vorl-render: warning: " << message << "\n"; };
    if (! applySettings (processor, options, warn, error))
        return fail (error, 2);

    Automation automation;
    if (! loadAutomation (processor, options, warn, automation, error))
        return fail (error, 2);

    // Written after the settings are applied and before the render, so the saved state holds the
    // starting values, not where automation leaves them.
    if (! options.saveStateFile.empty())
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const Destination stateDestination (options.saveStateFile);
        if (stateDestination.isDirectory())
            return fail ("cannot write '" + options.saveStateFile + "': it is a directory", 1);
        if (! stateDestination.workFile().appendData (block.getData(), block.getSize()))
            return fail ("cannot write '" + options.saveStateFile + "'", 1);
        if (! stateDestination.commit (error))
            return fail (error, 1);
    }

    RenderPlan plan;
    plan.sampleRate = options.sampleRate;
    plan.blockSize = options.blockSize;
    plan.channels = options.channels;
    // --length wins; otherwise the length runs up to the last event.
    plan.lengthSamples = options.lengthSeconds ? (int64_t) std::llround (*options.lengthSeconds * options.sampleRate)
                                               : defaultLengthSamples (events);
    plan.maxTailSamples = (int64_t) std::llround (options.tailSeconds * options.sampleRate);
    plan.tempo = options.tempo;

    const Destination destination (options.output);
    if (destination.isDirectory())
        return fail ("cannot write '" + options.output + "': it is a directory", 1);

    // The stream writes to the work file, leaving the target untouched until commit.
    auto stream = std::make_unique<juce::FileOutputStream> (destination.workFile());
    if (! stream->openedOk())
        return fail ("cannot write '" + options.output + "'", 1);

    const bool aiff = hasExtension (options.output, { ".aif", ".aiff" });
    // Checked before the writer is made, since only the WAV writer here is asked for 32-bit float
    // samples.
    if (aiff && options.bits == 32)
        return fail ("32-bit float samples need a WAV file", 2);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiffFormat;
    juce::AudioFormat& format = aiff ? static_cast<juce::AudioFormat&> (aiffFormat) : wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), plan.sampleRate, (unsigned) plan.channels, options.bits, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a " + std::to_string (options.bits) + "-bit " + format.getFormatName().toStdString()
                         + " file at this rate", 1);
    // Released only after createWriterFor succeeded; on failure the unique_ptr still owns the
    // stream and deletes it.
    stream.release(); // the writer owns it now

    const bool onTerminal = isatty (STDERR_FILENO) != 0;
    // The bar is shown only when stderr is a terminal and the planned length, before any silence
    // cut, exceeds 30 seconds of audio.
    const bool longRender = (double) (plan.lengthSamples + plan.maxTailSamples) / plan.sampleRate > 30.0;
    ProgressCallback progress;
    if (onTerminal && longRender)
        progress = progressBar();

    RenderStats stats;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const bool rendered = renderEvents (
        processor, events, plan,
        [&writer] (const float* const* channels, int, int numSamples) {
            // The channel-count argument is ignored; the writer's own count is used.
            return writer->writeFromFloatArrays (channels, writer->getNumChannels(), numSamples);
        },
        progress, stats, automation);
    const double elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    // Reset before the checks below, so the work file is complete before commit moves or copies
    // it.
    writer.reset(); // finishes the header and closes the file

    if (progress)
        std::fprintf (stderr, "\n");

    if (! rendered)
        return fail ("writing '" + options.output + "' failed", 1);
    // The target is left as it was, because commit is never reached.
    if (! stats.allFinite)
        return fail ("the render produced non-finite samples; nothing written", 3);
    if (! destination.commit (error))
        return fail (error, 1);

    const double audioSeconds = (double) stats.samplesWritten / plan.sampleRate;
    auto decibels = [] (double level) {
        return level > 0.0 ? juce::String (20.0 * std::log10 (level), 1) + " dBFS" : juce::String ("silent");
    };
    // The mean is taken over every sample of every channel. e.g. 48000 stereo frames give a
    // divisor of 96000.
    const double rms = stats.samplesWritten > 0 ? std::sqrt (stats.sumOfSquares / (double) (stats.samplesWritten * plan.channels)) : 0.0;
    std::cout << "vorl-render: " << options.output << ": " << describeSeconds (stats.samplesWritten, plan.sampleRate)
              << ", peak " << decibels (stats.peak) << ", RMS " << decibels (rms) << ", "
              << juce::String (audioSeconds / std::max (elapsedSeconds, 1.0e-6), 1) << "x real time\n";
    return 0;
}

} // namespace vr
