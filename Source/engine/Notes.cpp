// Note handling: the MIDI messages the instrument plays, which voice a note takes, key up, the
// sustain pedal, all notes off, the pitch wheel. What acts on single notes (key pressure, MPE
// member channels, the registered parameters) is in Expression.cpp.
#include "engine/VorlEngine.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr int statusNoteOff = 0x80;
constexpr int statusNoteOn = 0x90;
constexpr int statusKeyPressure = 0xA0;
constexpr int statusController = 0xB0;
constexpr int statusChannelPressure = 0xD0;
constexpr int statusPitchBend = 0xE0;
} // namespace

void VorlEngine::handleMidi (uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // With MPE off no channel is a member: the channel then only names the notes, which match
    // whatever channel they came on.
    const int channel = status & 0x0F;
    const bool member = mpeZones.isMember (channel);
    switch (status & 0xF0)
    {
        case statusNoteOn:
            if (data2 > 0)
                noteOn (data1, (float) data2 / 127.0f, channel);
            else
                noteOff (data1, channel);
            break;

        case statusNoteOff:
            noteOff (data1, channel);
            break;

        case statusKeyPressure:
            setKeyPressure (data1, channel, (float) data2 / 127.0f);
            break;

        case statusController:
            takeController (channel, data1, data2);
            break;

        case statusChannelPressure:
            if (member)
                setMemberPressure (channel, (float) data1 / 127.0f);
            break;

        case statusPitchBend:
        {
            const float bend = std::clamp ((float) (data2 * 128 + data1 - 8192) / 8192.0f, -1.0f, 1.0f);
            if (member)
                setMemberBend (channel, bend);
            else
                pitchBend = bend;
            break;
        }

        default:
            break;
    }
}

bool VorlEngine::isNote (const Voice& voice, int key, int channel) const noexcept
{
    return voice.note == key && (voice.channel == channel || ! mpeZones.isOn());
}

Voice& VorlEngine::chooseVoice (int key, int channel) noexcept
{
    // Only the voices in play take notes; voices dropping out after the polyphony was lowered
    // are left to their fade. The first voice never drops, so there is always one to take.
    const auto inPlay = [this] (size_t k) { return dropLeft[k] == 0; };
    const auto count = (size_t) voicesInPlay;

    for (size_t k = 0; k < count; ++k)
        if (inPlay (k) && voices[k].active && isNote (voices[k], key, channel))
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

void VorlEngine::noteOn (int key, float velocity, int channel) noexcept
{
    // Values that came while nothing sounded apply before this note, not as a glide under it.
    if (params.dirty)
        takeNewTargets();

    const bool onKeyboard = key >= 0 && key < KeyTuning::numKeys;
    if (onKeyboard && keyTuning.unmapped[(size_t) key])
        return;

    auto& voice = chooseVoice (key, channel);
    if (voice.active)
        fadeOut (voice);
    voice.start (key, velocity, live(), onKeyboard ? keyTuning.semitoneOffsets[(size_t) key] : 0.0f);
    voice.channel = channel;

    // A member channel's controllers moved before the note are where the note starts.
    if (mpeZones.isMember (channel))
    {
        const auto& controls = channels[(size_t) channel];
        voice.expression.strike (controls.bend * memberBendRange(), controls.pressure, controls.timbre);
    }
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

void VorlEngine::noteOff (int key, int channel) noexcept
{
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
    {
        auto& voice = voices[k];
        if (! (voice.active && voice.held && isNote (voice, key, channel)))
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
