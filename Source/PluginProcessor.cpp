#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/NumberText.h"
#include "plugin/HostTransport.h"
#include "standalone/JackMidiInput.h"
#include "state/ControllerState.h"
#include "state/MpeState.h"
#include "state/PolyphonyState.h"
#include "state/TuningState.h"
#include "state/SavedState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int statusNoteOff = 0x80;
constexpr int statusNoteOn = 0x90;
constexpr int statusKeyPressure = 0xA0;
constexpr int statusController = 0xB0;
constexpr int statusProgramChange = 0xC0;
constexpr int statusChannelPressure = 0xD0;
constexpr int statusPitchBend = 0xE0;

// Room for the playable events of a very dense block, so the audio thread never grows the buffer.
constexpr int blockMidiBytes = 64 * 1024;
constexpr int minScratchSamples = 256;

// How often controller moves reach the host, and how long a controller rests before its
// automation gesture ends.
constexpr int controllerPublishMilliseconds = 20;
constexpr juce::uint32 gestureEndMilliseconds = 300;

// The length of a channel message the instrument plays, checked on its raw bytes: two for a
// program change and channel pressure, three for the others; 0 for anything else (SysEx
// included), which is never copied.
int playableLength (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 2)
        return 0;

    const int status = data[0] & 0xF0;
    if (status == statusProgramChange || status == statusChannelPressure)
        return 2;

    const bool threeBytes = status == statusNoteOff || status == statusNoteOn || status == statusKeyPressure
                            || status == statusController || status == statusPitchBend;
    return threeBytes && numBytes >= 3 ? 3 : 0;
}
} // namespace

VorlProcessor::VorlProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", vl::createLayout()),
      programTable ([this] (int i, float plain) { return parameters.getParameter (vl::parameterSpecs[(size_t) i].id)->convertTo0to1 (plain); },
                    [this] (int i, float normalised) { return parameters.getParameter (vl::parameterSpecs[(size_t) i].id)->convertFrom0to1 (normalised); })
{
    // Cached once: no string look-ups on the audio thread.
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        rawValues[i] = parameters.getRawParameterValue (vl::parameterSpecs[i].id);
        rangedParameters[i] = parameters.getParameter (vl::parameterSpecs[i].id);
        controllerValues[i].store (std::numeric_limits<float>::quiet_NaN());
    }

    // The framework's JACK device has no MIDI; the application offers a JACK MIDI port itself.
    if (wrapperType == wrapperType_Standalone)
        jackMidi = std::make_unique<JackMidiInput> (externalMidi);

    startTimer (controllerPublishMilliseconds);
}

VorlProcessor::~VorlProcessor()
{
    stopTimer();
}

//==============================================================================
void VorlProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    engine.params.sampleRate = (float) newSampleRate;
    engine.prepareVoices ((float) newSampleRate);
    engine.prepareEffects ((float) newSampleRate);

    scratchRight.assign ((size_t) std::max (maximumExpectedSamplesPerBlock, minScratchSamples), 0.0f);
    blockMidi.ensureSize (blockMidiBytes);

    engine.params.dirty = true;
    pushParams();
    keyboardState.reset();
    externalMidi.discard(); // what arrived while nothing played is not played late
    prepared = true;
}

void VorlProcessor::releaseResources() {}

bool VorlProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono();
}

void VorlProcessor::pushParams() noexcept
{
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        // A controller's value wins until the parameter itself holds it.
        const float moved = controllerValues[i].load (std::memory_order_acquire);
        float value = std::isnan (moved) ? rawValues[i]->load (std::memory_order_acquire) : rangedParameters[i]->convertFrom0to1 (moved);

        // A host that sends NaN or infinity must not poison the engine.
        if (! std::isfinite (value))
            value = vl::parameterSpecs[i].defaultValue;

        vl::setPlainValue (engine.params, (int) i, value);
    }

    engine.params.dirty = true;
}

//==============================================================================
void VorlProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (! prepared)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    if (const auto* freshTuning = keyTunings.take())
        engine.setKeyTuning (*freshTuning);
    takeRequestedMpe();

    // Hosts send empty blocks too; their note-offs and pedal changes must not be lost.
    if (numSamples < 1 || numChannels < 1)
    {
        gatherBlockMidi (midi, 0, false);
        for (const auto event : blockMidi)
            applyMidiEvent (event);
        midi.clear();
        playingMpe.store (vl::packMpe (engine.mpe()));
        return;
    }

    gatherBlockMidi (midi, numSamples, true);
    pushParams();
    if (const int voices = requestedPolyphony.load (std::memory_order_relaxed); voices != engine.polyphony())
        engine.setPolyphony (voices);
    engine.setTransport (vl::readHostTransport (getPlayHead()));

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    int cursor = 0;
    for (const auto event : blockMidi)
    {
        const int position = std::clamp (event.samplePosition, 0, numSamples);
        if (position > cursor)
        {
            render (left + cursor, right != nullptr ? right + cursor : nullptr, position - cursor);
            cursor = position;
        }
        applyMidiEvent (event);
    }

    if (cursor < numSamples)
        render (left + cursor, right != nullptr ? right + cursor : nullptr, numSamples - cursor);

    midi.clear();
    playingMpe.store (vl::packMpe (engine.mpe())); // an MPE controller may have switched it
    publishMeters (left, right != nullptr ? right : left, numSamples, startTicks);
}

void VorlProcessor::gatherBlockMidi (const juce::MidiBuffer& incoming, int numSamples, bool mergeKeyboard) noexcept
{
    blockMidi.clear();

    for (const auto event : incoming)
        if (const int length = playableLength (event.data, event.numBytes); length > 0)
            blockMidi.addEvent (event.data, length, event.samplePosition);

    // Positions past this block's end (a JACK period longer than the block) play at its end.
    const int lastPosition = std::max (numSamples - 1, 0);
    externalMidi.drain ([this, lastPosition] (const vl::QueuedMidiEvent& event) {
        if (const int length = playableLength (event.bytes, std::min ((int) event.size, 3)); length > 0)
            blockMidi.addEvent (event.bytes, length, event.frame < (std::uint32_t) lastPosition ? (int) event.frame : lastPosition);
    });

    // Lets the on-screen keyboard show incoming notes and adds the notes played on it.
    if (mergeKeyboard)
        keyboardState.processNextMidiBuffer (blockMidi, 0, numSamples, true);
}

void VorlProcessor::render (float* left, float* right, int numSamples) noexcept
{
    if (right != nullptr)
    {
        engine.process (left, right, numSamples);
        return;
    }

    // One channel: render stereo into it and the scratch channel, then fold to mono,
    // in pieces when the host sends more than it announced.
    const int pieceSize = (int) scratchRight.size();
    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const int length = std::min (pieceSize, numSamples - start);
        float* mono = left + start;
        engine.process (mono, scratchRight.data(), length);

        for (int i = 0; i < length; ++i)
            mono[i] = 0.5f * (mono[i] + scratchRight[(size_t) i]);
    }
}

void VorlProcessor::publishMeters (const float* left, const float* right, int numSamples, juce::int64 startTicks) noexcept
{
    float peak = peakState;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (std::max (peak * 0.9995f, std::abs (left[i])), std::abs (right[i]));
    peakState = peak;
    outputPeak.store (peak);

    std::array<float, 128> levels {};
    for (int i = 0; i < engine.voicesToScan(); ++i)
        if (const auto& voice = engine.voices[(size_t) i]; voice.active && voice.note >= 0 && voice.note < 128)
            levels[(size_t) voice.note] = std::max (levels[(size_t) voice.note], voice.level());

    for (size_t key = 0; key < levels.size(); ++key)
        keyLevels[key].store (levels[key]);

    const auto elapsedSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto load = (float) (elapsedSeconds / ((double) numSamples / sampleRate));
    loadState += 0.05f * (load - loadState);
    cpuLoad.store (loadState);
}

//==============================================================================
void VorlProcessor::applyMidiEvent (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes >= 2 && (event.data[0] & 0xF0) == statusProgramChange)
    {
        selectProgramByMidi (event.data[1] & 0x7F);
        return;
    }
    if (event.numBytes >= 2 && (event.data[0] & 0xF0) == statusChannelPressure)
    {
        engine.handleMidi (event.data[0], event.data[1] & 0x7F, 0);
        return;
    }
    if (event.numBytes < 3)
        return;

    if ((event.data[0] & 0xF0) == statusController)
        moveByController (event.data[1] & 0x7F, event.data[2] & 0x7F);
    engine.handleMidi (event.data[0], event.data[1], event.data[2]);
}

// The engine hears the new value from this sample on; the host hears it on the next publish.
void VorlProcessor::moveByController (int controller, int value) noexcept
{
    const int parameter = controllers.take (controller);
    if (parameter == vl::ControllerMap::none)
        return;

    const float normalised = (float) value / 127.0f;
    controllerValues[(size_t) parameter].store (normalised, std::memory_order_release);
    vl::setPlainValue (engine.params, parameter, rangedParameters[(size_t) parameter]->convertFrom0to1 (normalised));
    engine.params.dirty = true;
}

// Program N from this sample on, as if every parameter but the output level had been moved by a
// controller: the engine plays the program's values at once, and they stand in for the parameters'
// own until the next publish hands them on, together with the program number.
void VorlProcessor::selectProgramByMidi (int program) noexcept
{
    // A VST3 host turns program changes into its program parameter itself, and sets it: applied
    // here too, a program would arrive twice.
    if (wrapperType == wrapperType_VST3 || ! programTable.contains (program))
        return;

    for (int i = 0; i < vl::numParameters; ++i)
        if (programTable.sets (i))
        {
            controllerValues[(size_t) i].store (programTable.normalised (program, i), std::memory_order_release);
            vl::setPlainValue (engine.params, i, programTable.plain (program, i));
        }
    engine.params.dirty = true;
    midiProgram.post (program);
}

void VorlProcessor::publishControllerValues()
{
    // Taken before the values: all of a program's values were stored before it was posted, so
    // they go out in this same pass.
    const int program = midiProgram.take();
    if (program != vl::PendingProgram::none)
    {
        currentProgram = program;
        ++programChanges;
    }

    const auto now = juce::Time::getMillisecondCounter();
    for (size_t i = 0; i < controllerValues.size(); ++i)
    {
        auto* parameter = rangedParameters[i];
        float moved = controllerValues[i].load (std::memory_order_acquire);
        if (! std::isnan (moved))
        {
            if (! gestureOpen[i])
                parameter->beginChangeGesture();
            gestureOpen[i] = true;
            lastControllerMove[i] = now;
            parameter->setValueNotifyingHost (moved);

            // Cleared only if no newer value arrived meanwhile; that one goes out next time.
            controllerValues[i].compare_exchange_strong (moved, std::numeric_limits<float>::quiet_NaN());
        }
        else if (gestureOpen[i] && now - lastControllerMove[i] >= gestureEndMilliseconds)
        {
            parameter->endChangeGesture();
            gestureOpen[i] = false;
        }
    }

    if (program != vl::PendingProgram::none)
        reportEveryValueToLv2Host();
}

void VorlProcessor::timerCallback()
{
    publishControllerValues();
    reportRateTextChanges();
}

void VorlProcessor::reportRateTextChanges()
{
    std::array<bool, vl::syncedRates.size()> synced {};
    for (size_t i = 0; i < synced.size(); ++i)
        synced[i] = vl::isSwitchOn (rawValues[(size_t) vl::syncedRates[i].sync]->load());

    if (synced == ratesShownSynced)
        return;
    ratesShownSynced = synced;
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

//==============================================================================
const juce::String VorlProcessor::getName() const { return "Vorl"; }
double VorlProcessor::getTailLengthSeconds() const { return 8.0; }
bool VorlProcessor::acceptsMidi() const { return true; }
bool VorlProcessor::producesMidi() const { return false; }
bool VorlProcessor::isMidiEffect() const { return false; }
bool VorlProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VorlProcessor::createEditor()
{
    return new VorlEditor (*this);
}

//==============================================================================
int VorlProcessor::getNumPrograms() { return (int) vl::presets().size(); }
int VorlProcessor::getCurrentProgram() { return currentProgram.load(); }

// Hosts select the current program again after restoring a song (Ardour does, through the VST3
// program parameter); that is no request to drop the player's edits the song brought back.
void VorlProcessor::setCurrentProgram (int index)
{
    if (index != currentProgram.load())
        applyProgram (index);
}

void VorlProcessor::applyProgram (int index)
{
    if (! programTable.contains (index))
        return;

    currentProgram = index;
    ++programChanges;

    // The output level is the player's, not the program's.
    for (int i = 0; i < vl::numParameters; ++i)
        if (programTable.sets (i))
            rangedParameters[(size_t) i]->setValueNotifyingHost (programTable.normalised (index, i));

    reportEveryValueToLv2Host();
}

// An LV2 host learns the parameters' values only from the plug-in's patch:Set messages, which the
// framework's wrapper sends on its next run for each parameter whose change it was told of. After
// a restore or a program change it was told only of the values that changed (and a program
// leaves the output level alone), so a host that shows or automates parameters would keep stale
// ones: every value is reported once more.
void VorlProcessor::reportEveryValueToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void VorlProcessor::applyUserPreset (const std::vector<std::pair<juce::String, float>>& values, const juce::String& name)
{
    for (auto* parameter : rangedParameters)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    for (const auto& [id, value] : values)
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    loadedUserPreset = name;
    programChangesAtLoad = programChanges.load();
}

void VorlProcessor::setPolyphony (int voices)
{
    if (vl::isPolyphonyChoice (voices))
        requestedPolyphony = voices;
}

void VorlProcessor::setMpe (const vl::MpeZones& zones)
{
    requestedMpe = vl::packMpe (zones.sanitised());
}

vl::MpeZones VorlProcessor::mpe() const
{
    const int requested = requestedMpe.load();
    return vl::unpackMpe (requested != noMpeRequest ? requested : playingMpe.load());
}

// The playing setting is stored before the request is cleared, so mpe() never sees the old one.
void VorlProcessor::takeRequestedMpe() noexcept
{
    int requested = requestedMpe.load (std::memory_order_acquire);
    if (requested == noMpeRequest)
        return;
    engine.setMpe (vl::unpackMpe (requested));
    playingMpe.store (requested);
    requestedMpe.compare_exchange_strong (requested, noMpeRequest);
}

bool VorlProcessor::setTuning (const vl::TuningFiles& files, std::string& problem)
{
    const auto keys = vl::buildKeyTuning (files, problem);
    if (! keys)
        return false;

    const juce::ScopedLock lock (tuningLock);
    tuningFiles = files;
    keyTunings.publish (*keys);
    return true;
}

vl::TuningFiles VorlProcessor::tuning() const
{
    const juce::ScopedLock lock (tuningLock);
    return tuningFiles;
}

juce::String VorlProcessor::userPresetName() const
{
    return programChanges.load() == programChangesAtLoad ? loadedUserPreset : juce::String();
}

const juce::String VorlProcessor::getProgramName (int index)
{
    if ((unsigned) index >= (unsigned) getNumPrograms())
        return {};
    return vl::presets()[(size_t) index].name;
}

void VorlProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void VorlProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    completeValues (state);
    leaveOutLaterParametersAtTheirDefaults (state);
    state.setProperty ("program", currentProgram.load(), nullptr);
    vl::writePolyphony (requestedPolyphony.load(), state);
    vl::writeControllers (controllers, state);
    vl::writeTuning (tuning(), state);
    vl::writeMpe (mpe(), state);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VorlProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = vl::parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    vl::readControllers (state, controllers);
    requestedPolyphony = vl::readPolyphony (state);
    restoreTuning (vl::readTuning (state));
    setMpe (vl::readMpe (state));
    vl::sanitiseValues (state);
    keepUnnamedParameters (state);
    ++programChanges;

    // Out-of-range indices would make hosts re-apply a program over the restored values.
    currentProgram = std::clamp (vl::programIndexOf (state), 0, getNumPrograms() - 1);

    parameters.replaceState (state);
    rememberRestoredValues();
    reportEveryValueToLv2Host();
}

// A song's tuning that does not make one (damaged, or from a later version that reads more) plays
// in equal temperament rather than in whatever tuning the instance had before.
void VorlProcessor::restoreTuning (const vl::TuningFiles& files)
{
    std::string problem;
    if (! setTuning (files, problem))
        setTuning ({}, problem);
}

// A parameter of the first release that a state leaves out keeps its value (left out, the framework
// would reset it to its default). One added later takes its default: the song was saved before it
// existed and played without it.
void VorlProcessor::keepUnnamedParameters (juce::ValueTree& state) const
{
    for (size_t i = 0; i < vl::parameterSpecs.size(); ++i)
    {
        const auto& spec = vl::parameterSpecs[i];
        const float value = (int) i < vl::numFirstReleaseParameters ? rawValues[i]->load() : spec.defaultValue;
        if (! state.getChildWithProperty ("id", spec.id).isValid())
            state.appendChild (juce::ValueTree ("PARAM", { { "id", spec.id }, { "value", value } }), nullptr);
    }
}

void VorlProcessor::rememberRestoredValues()
{
    for (size_t i = 0; i < vl::parameterSpecs.size(); ++i)
    {
        const auto child = parameters.state.getChildWithProperty ("id", vl::parameterSpecs[i].id);
        const auto text = child.getProperty ("value").toString();
        restoredValue[i] = rawValues[i]->load();

        // Only text that honestly reads as the value (a clamped "50" does not) is kept.
        size_t used = 0;
        const auto number = vl::readLeadingNumber (text.toStdString(), used);
        const bool readsAsValue = number && juce::approximatelyEqual ((float) *number, restoredValue[i]);
        restoredText[i] = readsAsValue ? text : juce::String();
    }
}

// A song that never touched what came after the first release saves the same bytes it always did,
// which a restore reads back as those parameters' defaults.
void VorlProcessor::leaveOutLaterParametersAtTheirDefaults (juce::ValueTree& state) const
{
    for (size_t i = vl::numFirstReleaseParameters; i < vl::parameterSpecs.size(); ++i)
        if (juce::exactlyEqual (rawValues[i]->load(), vl::parameterSpecs[i].defaultValue))
            state.removeChild (state.getChildWithProperty ("id", vl::parameterSpecs[i].id), nullptr);
}

void VorlProcessor::completeValues (juce::ValueTree& state) const
{
    for (size_t i = 0; i < vl::parameterSpecs.size(); ++i)
    {
        auto child = state.getChildWithProperty ("id", vl::parameterSpecs[i].id);
        if (! child.isValid())
            continue;

        const float value = rawValues[i]->load();
        if (restoredText[i].isNotEmpty() && value == restoredValue[i])
            child.setProperty ("value", restoredText[i], nullptr);
        else if (! child.hasProperty ("value"))
            child.setProperty ("value", value, nullptr); // a child the restored document did not name
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlProcessor();
}
