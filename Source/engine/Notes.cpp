// Note handling: the MIDI messages the instrument plays, which voice a note takes, key up, the
// sustain pedal, all notes off, the pitch wheel.
#include "engine/VorlEngine.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr int statusNoteOff = 0x80;
constexpr int statusNoteOn = 0x90;
constexpr int statusController = 0xB0;
constexpr int statusPitchBend = 0xE0;
constexpr int controllerSustain = 64;
constexpr int controllerAllSoundOff = 120;
constexpr int controllerAllNotesOff = 123;
} // namespace

void VorlEngine::handleMidi (uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // Omni: the channel in the low four bits is never looked at.
    switch (status & 0xF0)
    {
        case statusNoteOn:
            if (data2 > 0)
                noteOn (data1, (float) data2 / 127.0f);
            else
                noteOff (data1);
            break;

        case statusNoteOff:
            noteOff (data1);
            break;

        case statusController:
            if (data1 == controllerSustain)
                setSustain (data2 >= 64);
            else if (data1 == controllerAllNotesOff || data1 == controllerAllSoundOff)
                releaseAll();
            break;

        case statusPitchBend:
            pitchBend = std::clamp ((float) (data2 * 128 + data1 - 8192) / 8192.0f, -1.0f, 1.0f);
            break;

        default:
            break;
    }
}

Voice& VorlEngine::chooseVoice (int key) noexcept
{
    // Only the voices in play take notes; voices dropping out after the polyphony was lowered
    // are left to their fade. The first voice never drops, so there is always one to take.
    const auto inPlay = [this] (size_t k) { return dropLeft[k] == 0; };
    const auto count = (size_t) voicesInPlay;

    for (size_t k = 0; k < count; ++k)
        if (inPlay (k) && voices[k].active && voices[k].note == key)
            return voices[k];

    for (size_t k = 0; k < count; ++k)
        if (inPlay (k) && ! voices[k].active)
            return voices[k];

    // Steal the quietest; ties go to the lowest index.
    auto* quietest = &voices[0];
    for (size_t k = 0; k < count; ++k)
        if (inPlay (k) && voices[k].level() < quietest->level())
            quietest = &voices[k];
    return *quietest;
}

void VorlEngine::setPolyphony (int voiceCount) noexcept
{
    voicesInPlay = std::clamp (voiceCount, 1, maxVoices);
    for (size_t k = (size_t) voicesInPlay; k < voices.size(); ++k)
        if (voices[k].active && dropLeft[k] == 0)
        {
            dropLeft[k] = fadeLength;
            ++dropping;
        }
}

void VorlEngine::noteOn (int key, float velocity) noexcept
{
    // Values that came while nothing sounded apply before this note, not as a glide under it.
    if (params.dirty)
        takeNewTargets();

    const bool onKeyboard = key >= 0 && key < KeyTuning::numKeys;
    if (onKeyboard && keyTuning.unmapped[(size_t) key])
        return;

    auto& voice = chooseVoice (key);
    if (voice.active)
        fadeOut (voice);
    voice.start (key, velocity, live(), onKeyboard ? keyTuning.semitoneOffsets[(size_t) key] : 0.0f);
}

// Hands the voice's sound to a slot: the first free one, else the one closest to its end
// (ties to the lowest index), whose own fade is cut short.
void VorlEngine::fadeOut (const Voice& voice) noexcept
{
    auto* target = &fades[0];
    for (auto& slot : fades)
    {
        if (! slot.busy())
        {
            target = &slot;
            break;
        }
        if (slot.fadeLeft < target->fadeLeft)
            target = &slot;
    }

    target->voice = voice;
    target->fadeLeft = fadeLength;
}

void VorlEngine::noteOff (int key) noexcept
{
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
    {
        auto& voice = voices[k];
        if (! (voice.active && voice.held && voice.note == key))
            continue;

        if (sustainDown)
        {
            voice.held = false;
            voice.sustained = true;
        }
        else
        {
            releaseVoice (voice);
        }
        return;
    }
}

void VorlEngine::setSustain (bool down) noexcept
{
    sustainDown = down;
    if (down)
        return;

    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
        if (voices[k].active && voices[k].sustained)
            releaseVoice (voices[k]);
}

void VorlEngine::releaseAll() noexcept
{
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
        if (voices[k].active)
            releaseVoice (voices[k]);
}

void VorlEngine::releaseVoice (Voice& voice) noexcept
{
    voice.held = false;
    voice.sustained = false;
    voice.release (live());
}

} // namespace vl
