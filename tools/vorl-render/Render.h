#pragma once

#include "RenderInput.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class VorlProcessor;

namespace juce
{
class AudioProcessorParameter;
}

namespace vr
{

struct Options
{
    std::string input;                                // empty: the demo phrase
    std::string output = "vorl.wav";
    std::string program;                              // index or name; empty: leave at program 0
    std::string stateFile;                            // --state: a saved state block to restore first
    std::string presetFile;                           // --preset: a saved preset of the user's
    std::string saveStateFile;                        // --save-state: where to write the state used
    bool listPrograms = false;
    bool listParams = false;
    double soakMinutes = 0.0;                         // --soak: random playing and automation, no file
    std::optional<int> voices;                        // --voices: polyphony; unset keeps the state's or 16
    std::string scaleFile;                            // --scl: a Scala scale to play in
    std::string mappingFile;                          // --kbm: a Scala keyboard mapping
    bool mpe = false;                                 // --mpe: MPE on, the lower zone, whatever the state says
    std::vector<std::pair<std::string, std::string>> settings; // --set ID=VALUE, in order
    std::vector<std::pair<std::string, std::string>> automation; // --automate ID=FILE, in order
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<double> lengthSeconds;
    double tailSeconds = 8.0;
    int bits = 24;                                    // 16, 24, or 32 for 32-bit float
    std::optional<double> tempo;                      // --tempo: BPM of a song playing from bar 1
    bool showHelp = false;
};

extern const char* const usageText;

// Reads the command line (without the program name). False with a message on bad usage.
bool parseOptions (const std::vector<std::string>& args, Options& options, std::string& error);

// Applies --state, --voices, --mpe, --scl and --kbm, --program, --preset and --set to a processor, in that order. Out-of-range values are clamped and reported
// through `warn`. False with a message for an unknown program or parameter or a malformed value.
bool applySettings (VorlProcessor& processor, const Options& options, const std::function<void (const std::string&)>& warn,
                    std::string& error);

// One parameter's automation, ready to play: each point's sample and normalised value, samples
// non-decreasing.
struct AutomationLane
{
    juce::AudioProcessorParameter* parameter = nullptr;
    std::vector<std::pair<int64_t, float>> points;
};
using Automation = std::vector<AutomationLane>;

// Reads every --automate file and resolves its parameter; values out of range are clamped and
// reported through `warn`. False with a message naming the file (and line) for an unknown or
// twice-automated parameter, an unreadable file, a malformed line or a sample before the one above.
bool loadAutomation (VorlProcessor& processor, const Options& options, const std::function<void (const std::string&)>& warn,
                     Automation& automation, std::string& error);

struct RenderPlan
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    int64_t lengthSamples = 0;   // rendered exactly; events after it are dropped
    int64_t maxTailSamples = 0;  // then at most this much more, until half a second of silence
    std::optional<double> tempo; // a transport playing from bar 1 at this BPM; none: no play head
};

struct RenderStats
{
    int64_t samplesWritten = 0;
    float peak = 0.0f;
    double sumOfSquares = 0.0; // over every sample of every channel
    bool allFinite = true;
};

// Receives each finished stretch of output: the block and how many of its samples to keep.
// Return false to stop (for example on a write error).
using BlockSink = std::function<bool (const float* const* channels, int numChannels, int numSamples)>;
using ProgressCallback = std::function<void (int64_t done, int64_t total)>;

// Drives the processor as a host does: prepareToPlay, then processBlock in fixed-size blocks with
// every event at its own offset inside the block that contains it. Automation is set through the
// parameters before the block that holds its point; of several points in one block the last wins.
// With a tempo the processor has a play head, at each block's first sample of a song from bar 1.
bool renderEvents (VorlProcessor& processor, const std::vector<TimedEvent>& events, const RenderPlan& plan,
                   const BlockSink& sink, const ProgressCallback& progress, RenderStats& stats,
                   const Automation& automation = {});

// The length the input asks for: up to its last event.
int64_t defaultLengthSamples (const std::vector<TimedEvent>& events);

// The factory programs and the parameters as tab-separated tables, for scripts.
std::string programListing (VorlProcessor& processor);
std::string parameterListing();

// Heap allocations seen while `countingAllocations` is set on the same thread. The renderer's own
// operator new reports them; a program that does not replace it sees none.
extern thread_local bool countingAllocations;
extern std::atomic<long> allocationsSeen;

// Plays random MIDI through random parameter automation for `minutes` of audio at each common
// sample rate and reports the largest sample, any non-finite value, allocations after prepare and
// peak memory. Returns the exit code: non-zero when anything was wrong.
int runSoak (double minutes);

// Whole command: read input, render, write the file. Returns the process exit code.
int runRenderer (const std::vector<std::string>& args);

} // namespace vr
