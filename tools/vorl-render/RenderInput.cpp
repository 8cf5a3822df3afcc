/*
 * Turns plain-text event lists, automation lists and Standard MIDI Files into sample-positioned
 * data, and builds a built-in demo phrase. Both text readers go through readListLines, which skips
 * blank and '#' lines and puts the line number in front of any error; numbers come from
 * parseInteger, which takes decimal or 0x-hex. Event lists, MIDI files and the demo are
 * stable-sorted by sample, so events at the same sample keep their input order; automation lists
 * are refused instead if their samples go backwards. Each reader fills a local vector and moves it
 * into the caller's only on success, so a failed read leaves the caller's vector untouched.
 */
#include "RenderInput.h"

#include "params/NumberText.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace vr
{

namespace
{
bool parseInteger (const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;

    // The prefix only counts with at least one character after it, so "0x" alone takes the decimal
    // path, where strtoll reads "0", stops at 'x' and the trailing-character check rejects it.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // errno catches overflow, and any characters left after the number reject the text ("12abc").
    // strtoll itself would accept a sign after the 0x prefix, so "0x-5" is refused explicitly;
    // "0x7F" gives 127.
    const long long parsed = std::strtoll (hex ? begin + 2 : begin, &end, hex ? 16 : 10);
    if (errno != 0 || end == begin || *end != '\0' || (hex && (begin[2] == '-' || begin[2] == '+')))
        return false;

    value = parsed;
    return true;
}

bool parseByte (const std::string& text, uint8_t& value)
{
    int64_t parsed = 0;
    // Decimal or hex from 0 to 255: "0xFF" passes, while "256" and "-1" fail.
    if (! parseInteger (text, parsed) || parsed < 0 || parsed > 255)
        return false;

    value = (uint8_t) parsed;
    return true;
}

// Only the sample position may be negative, and only in decimal.
bool parsePosition (const std::string& text, int64_t& value)
{
    // rfind at position 0 is a starts-with test, so "0x10" is refused here while "-5" passes;
    // automation lists reject negative samples separately.
    return text.rfind ("0x", 0) != 0 && text.rfind ("0X", 0) != 0 && parseInteger (text, value);
}

// Hands every line that is neither blank nor a '#' comment to `read`, with its number, until
// `read` says it is wrong (then false, with its message behind the line number in `error`).
bool readListLines (const std::string& text, std::string& error,
                    const std::function<bool (const std::string& line, int lineNumber, std::string& message)>& read)
{
    std::istringstream lines (text);
    std::string line;
    for (int lineNumber = 1; std::getline (lines, line); ++lineNumber)
    {
        std::istringstream fields (line);
        std::string first;
        // The >> operator skips leading whitespace, so an indented "# note" still counts as a
        // comment. A '#' after data on the same line is not stripped, so such an event line fails
        // the four-word check.
        if (! (fields >> first) || first[0] == '#')
            continue;

        std::string message;
        if (! read (line, lineNumber, message))
        {
            error = "line " + std::to_string (lineNumber) + ": " + message;
            return false;
        }
    }
    return true;
}

TimedEvent makeEvent (int64_t sample, uint8_t b0, uint8_t b1, uint8_t b2)
{
    // Every event built here is a full three-byte message.
    return { sample, { b0, b1, b2 }, 3 };
}
} // namespace

bool parseEventList (const std::string& text, std::vector<TimedEvent>& events, std::string& error)
{
    std::vector<TimedEvent> parsed;
    const bool ok = readListLines (text, error, [&parsed] (const std::string& line, int, std::string& message) {
        std::istringstream fields (line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back (word);

        TimedEvent event;
        event.size = 3;
        // Exactly four words: a fifth word, such as a trailing comment, makes the line invalid.
        bool valid = words.size() == 4 && parsePosition (words[0], event.sample);
        for (size_t i = 0; valid && i < 3; ++i)
            valid = parseByte (words[i + 1], event.bytes[i]);

        if (! valid)
        {
            message = "expected '<sample> <byte> <byte> <byte>', got '" + line + "'";
            return false;
        }
        parsed.push_back (event);
        return true;
    });
    if (! ok)
        return false;

    // Stable, so a note-off and a re-struck note-on at the same sample stay in file order.
    std::stable_sort (parsed.begin(), parsed.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    events = std::move (parsed);
    return true;
}

bool parseValueWithUnit (const std::string& text, double& value)
{
    size_t used = 0;
    const auto number = vl::readLeadingNumber (text, used);
    if (! number || ! std::isfinite (*number))
        return false;

    // The unit is whatever follows the number, trimmed and lowercased, so "300 MS" gives 0.3 and
    // "45%" gives 0.45. No unit, or s, dB, Hz or st, leaves the number as it is; any other suffix
    // fails.
    const auto unit = juce::String (text.substr (used)).trim().toLowerCase();
    value = *number;
    if (unit == "ms")
        value /= 1000.0;
    else if (unit == "%")
        value /= 100.0;
    else if (unit.isNotEmpty() && unit != "s" && unit != "db" && unit != "hz" && unit != "st")
        return false;
    return true;
}

bool parseAutomationList (const std::string& text, std::vector<AutomationPoint>& points, std::string& error)
{
    std::vector<AutomationPoint> parsed;
    const bool ok = readListLines (text, error, [&parsed] (const std::string& line, int lineNumber, std::string& message) {
        std::istringstream fields (line);
        std::string position;
        fields >> position;

        // The value is the rest of the line, so that "4.5 Hz" reads as it does after --set.
        std::string valueText;
        std::getline (fields, valueText);

        AutomationPoint point;
        point.line = lineNumber;
        // parsePosition lets a negative sample through, so the sample < 0 test is what keeps
        // automation points at 0 or later.
        if (! parsePosition (position, point.sample) || point.sample < 0 || ! parseValueWithUnit (valueText, point.value))
        {
            message = "expected '<sample> <value>' with the sample 0 or more, got '" + line + "'";
            return false;
        }
        // Equal samples are allowed; only a strictly earlier sample fails.
        if (! parsed.empty() && point.sample < parsed.back().sample)
        {
            message = "sample " + std::to_string (point.sample) + " comes before the previous point's "
                      + std::to_string (parsed.back().sample);
            return false;
        }
        parsed.push_back (point);
        return true;
    });
    if (! ok)
        return false;

    points = std::move (parsed);
    return true;
}

bool readMidiFile (const std::string& path, double sampleRate, std::vector<TimedEvent>& events, std::string& error)
{
    // A relative path is resolved against the current working directory.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot read '" + path + "'";
        return false;
    }

    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream, true) || midiFile.getNumTracks() == 0)
    {
        error = "'" + path + "' is not a valid Standard MIDI File";
        return false;
    }

    // After this, timestamps are seconds with the file's tempo changes applied, so 1.5 s at 48000
    // Hz becomes sample 72000 below.
    midiFile.convertTimestampTicksToSeconds();

    std::vector<TimedEvent> parsed;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        for (const auto* holder : *midiFile.getTrack (t))
        {
            const auto& message = holder->message;
            // Meta events, SysEx and anything longer than three bytes are dropped, so every kept
            // message fits the three-byte array.
            if (message.isMetaEvent() || message.isSysEx() || message.getRawDataSize() > 3)
                continue;

            TimedEvent event;
            event.sample = (int64_t) std::llround (message.getTimeStamp() * sampleRate);
            event.size = message.getRawDataSize();
            std::copy_n (message.getRawData(), event.size, event.bytes.begin());
            parsed.push_back (event);
        }
    }

    std::stable_sort (parsed.begin(), parsed.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    events = std::move (parsed);
    return true;
}

std::vector<TimedEvent> demoPhrase (double sampleRate)
{
    struct Note
    {
        double start, length;
        int key, velocity;
    };

    // Dm9 - G13 - Cmaj9 - A7(b13), then a melody over the last chord with a bend at the end.
    const Note notes[] = {
        { 0.0, 1.9, 38, 84 },  { 0.0, 1.9, 53, 70 },  { 0.0, 1.9, 57, 66 },  { 0.0, 1.9, 60, 70 },  { 0.0, 1.9, 64, 74 },
        { 2.0, 1.9, 43, 86 },  { 2.0, 1.9, 53, 68 },  { 2.0, 1.9, 57, 66 },  { 2.0, 1.9, 59, 70 },  { 2.0, 1.9, 64, 78 },
        { 4.0, 1.9, 36, 80 },  { 4.0, 1.9, 52, 64 },  { 4.0, 1.9, 55, 64 },  { 4.0, 1.9, 59, 68 },  { 4.0, 1.9, 62, 72 },
        { 6.0, 1.9, 45, 82 },  { 6.0, 1.9, 55, 68 },  { 6.0, 1.9, 61, 70 },  { 6.0, 1.9, 65, 76 },
        { 6.25, 0.2, 76, 100 }, { 6.5, 0.2, 74, 92 }, { 6.75, 0.2, 73, 96 }, { 7.0, 0.45, 69, 110 },
        { 7.5, 0.2, 72, 88 },  { 7.75, 0.2, 73, 104 }, { 8.0, 2.5, 74, 118 },
        { 8.0, 2.5, 38, 90 },  { 8.0, 2.5, 57, 72 },  { 8.0, 2.5, 60, 72 },  { 8.0, 2.5, 64, 76 },  { 8.0, 2.5, 65, 74 },
    };

    // Rounds to the nearest sample: 1.9 s at 48000 Hz is sample 91200.
    auto at = [sampleRate] (double seconds) { return (int64_t) std::llround (seconds * sampleRate); };

    std::vector<TimedEvent> events;
    for (const auto& n : notes)
    {
        events.push_back (makeEvent (at (n.start), 0x90, (uint8_t) n.key, (uint8_t) n.velocity));
        // Note-offs use status 0x80 with velocity 0.
        events.push_back (makeEvent (at (n.start + n.length), 0x80, (uint8_t) n.key, 0));
    }

    // Pedal down through each chord, lifted just before the next.
    for (double bar = 0.0; bar < 10.0; bar += 2.0)
    {
        events.push_back (makeEvent (at (bar + 0.02), 0xB0, 64, 127));
        // Each lift comes 30 ms before the next chord at the next even second. The last pedal,
        // from 8.0 s, lifts at 10.6 s, just after the final notes end at 10.5 s.
        events.push_back (makeEvent (at (bar + (bar < 8.0 ? 1.97 : 2.6)), 0xB0, 64, 0));
    }

    // A slow bend up a whole tone on the last melody note and back.
    for (int step = 0; step <= 16; ++step)
    {
        const double shape = std::sin (juce::MathConstants<double>::pi * step / 16.0);
        // This is a 14-bit bend centred on 8192. Step 8 gives 8192 + 8191 = 16383, sent as LSB
        // 0x7F and MSB 127. Steps 0 and 16 round back to 8192, so the bend ends at the centre.
        const int value = 8192 + (int) std::lround (8191.0 * shape);
        events.push_back (makeEvent (at (8.6 + 0.05 * step), 0xE0, (uint8_t) (value & 0x7F), (uint8_t) (value >> 7)));
    }

    // The bend and pedal events were appended after all the notes, so this sort puts them in time
    // order among the notes.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return events;
}

} // namespace vr
