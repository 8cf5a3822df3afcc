// Note handling: which voice a note takes, key up, the sustain pedal, all notes off.
#include "engine/VorlEngine.h"

namespace vl
{

Voice& VorlEngine::chooseVoice (int key) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.note == key)
            return voice;

    for (auto& voice : voices)
        if (! voice.active)
            return voice;

    // Steal the quietest; ties go to the lowest index.
    auto* quietest = &voices[0];
    for (auto& voice : voices)
        if (voice.level() < quietest->level())
            quietest = &voice;
    return *quietest;
}

void VorlEngine::noteOn (int key, float velocity) noexcept
{
    auto& voice = chooseVoice (key);
    if (voice.active)
        fadeOut (voice);
    voice.start (key, velocity, params);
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
    for (auto& voice : voices)
    {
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

    for (auto& voice : voices)
        if (voice.active && voice.sustained)
            releaseVoice (voice);
}

void VorlEngine::releaseAll() noexcept
{
    for (auto& voice : voices)
        if (voice.active)
            releaseVoice (voice);
}

void VorlEngine::releaseVoice (Voice& voice) noexcept
{
    voice.held = false;
    voice.sustained = false;
    voice.release (params);
}

} // namespace vl
