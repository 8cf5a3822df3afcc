#pragma once

#include "engine/VorlEngine.h"
#include "midi/ControllerMap.h"
#include "midi/MidiEventQueue.h"
#include "params/ParameterLayout.h"
#include "plugin/LatestValue.h"
#include "plugin/PendingProgram.h"
#include "plugin/ProgramTable.h"
#include "presets/Presets.h"
#include "tuning/TuningFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class JackMidiInput;

// The instrument as a host sees it: parameters, programs, state and the audio callback that
// turns MIDI into sound through vl::VorlEngine.
class VorlProcessor final : public juce::AudioProcessor, private juce::Timer
{
public:
    VorlProcessor();
    ~VorlProcessor() override;

    // Audio
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    // Identity
    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    // Programs
    int getNumPrograms() override;
    int getCurrentProgram() override;

    // A host choosing the program that is already current (as some do after restoring a song)
    // keeps the values the song brought; another program is applied.
    void setCurrentProgram (int index) override;

    // Applies a program even when it is the current one, bringing back its own values: what the
    // player asks for in the editor.
    void applyProgram (int index);

    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // State
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Copies every parameter into the engine's record and marks it dirty.
    void pushParams() noexcept;

    // Hands the values that controllers and MIDI program changes set on the audio thread to the
    // parameters, so the host and the editor see them as automation, and makes a program chosen by
    // MIDI the current one. Runs on a timer; tests call it directly.
    void publishControllerValues();

    // A rate whose section is synced shows a note value, else Hz: hosts that keep the texts they
    // showed hear when a sync switch turned. Runs on the same timer; tests call it directly.
    void reportRateTextChanges();

    // Sets every parameter from a preset of the user's (plain values by ID; a parameter it does
    // not name takes its default) and remembers its name for the editor.
    void applyUserPreset (const std::vector<std::pair<juce::String, float>>& values, const juce::String& name);
    juce::String userPresetName() const;

    // How many voices notes may take: one of vl::polyphonyChoices (anything else is ignored).
    // Saved with the song; the engine takes it at its next block, fading out voices past it.
    void setPolyphony (int voices);
    int polyphony() const { return requestedPolyphony.load(); }

    // MPE: which channels carry one note's own bend, pressure and timbre. Off unless the player
    // switches it on or an MPE controller's configuration message does; saved with the song. The
    // engine takes a setting at its next block.
    void setMpe (const vl::MpeZones& zones);
    vl::MpeZones mpe() const;

    // The tuning: a Scala scale and keyboard mapping as the files' text (empty for the defaults),
    // saved with the song. Notes struck from the engine's next block on play in it. False, with the
    // reason, when the texts do not make a tuning: nothing changes then.
    bool setTuning (const vl::TuningFiles& files, std::string& problem);
    vl::TuningFiles tuning() const;

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    // MIDI from a source outside the host's callback (the standalone application's JACK MIDI
    // port): one producer thread pushes, the audio callback plays it in its next block.
    vl::MidiEventQueue externalMidi;

    // Published once per rendered block for the editor.
    std::array<std::atomic<float>, 128> keyLevels {};
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> cpuLoad { 0.0f };

    // MIDI learn: which controller moves which knob. Saved with the song.
    vl::ControllerMap controllers;

    vl::VorlEngine engine;

private:
    void applyMidiEvent (const juce::MidiMessageMetadata& event) noexcept;
    void moveByController (int controller, int value) noexcept;
    void selectProgramByMidi (int program) noexcept;
    void timerCallback() override;

    void gatherBlockMidi (const juce::MidiBuffer& incoming, int numSamples, bool mergeKeyboard) noexcept;
    void render (float* left, float* right, int numSamples) noexcept;
    void publishMeters (const float* left, const float* right, int numSamples, juce::int64 startTicks) noexcept;
    void takeRequestedMpe() noexcept;

    void reportEveryValueToLv2Host();
    void keepUnnamedParameters (juce::ValueTree& state) const;
    void restoreTuning (const vl::TuningFiles& files);
    void rememberRestoredValues();
    void completeValues (juce::ValueTree& state) const;
    void leaveOutLaterParametersAtTheirDefaults (juce::ValueTree& state) const;

    double sampleRate = 48000.0;
    float peakState = 0.0f;
    float loadState = 0.0f;
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> requestedPolyphony { vl::VorlEngine::defaultPolyphony };

    // MPE as asked for and not yet taken by the audio thread (noMpeRequest when none), and as the
    // engine last played it, which its controller may have changed; both packed by vl::packMpe.
    static constexpr int noMpeRequest = -1;
    std::atomic<int> requestedMpe { noMpeRequest };
    std::atomic<int> playingMpe { 0 };
    std::array<bool, vl::syncedRates.size()> ratesShownSynced {};

    // The tuning's texts, and the key table they make on its way to the audio thread. Any thread
    // but the audio thread may set or read them, one at a time.
    juce::CriticalSection tuningLock;
    vl::TuningFiles tuningFiles;
    vl::LatestValue<vl::KeyTuning> keyTunings;
    bool prepared = false;

    // The text each parameter's value was restored from, and the value it then took; a save
    // writes that text back while the value is unchanged, so save -> load -> save is stable.
    std::array<juce::String, vl::numParameters> restoredText;
    std::array<float, vl::numParameters> restoredValue {};

    std::array<std::atomic<float>*, vl::numParameters> rawValues {};
    std::array<juce::RangedAudioParameter*, vl::numParameters> rangedParameters {};

    // A value a controller gave a parameter on the audio thread (normalised), until the message
    // thread has handed it to the parameter; NaN when there is none. The engine plays it at once.
    std::array<std::atomic<float>, vl::numParameters> controllerValues;
    std::array<bool, vl::numParameters> gestureOpen {};
    std::array<juce::uint32, vl::numParameters> lastControllerMove {};

    // The programs' values for the audio thread, and the program it last played from MIDI until
    // the message thread has made it current.
    vl::ProgramTable programTable;
    vl::PendingProgram midiProgram;

    // The user's preset last loaded (message thread only), shown while no program change or
    // restore has come since, counted in `programChanges` (which hosts may bump from any thread).
    juce::String loadedUserPreset;
    int programChangesAtLoad = 0;
    std::atomic<int> programChanges { 0 };
    std::vector<float> scratchRight; // right channel for one-channel blocks, sized in prepare
    juce::MidiBuffer blockMidi;      // the block's playable events plus on-screen keyboard notes
    std::unique_ptr<JackMidiInput> jackMidi; // the standalone application only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlProcessor)
};
