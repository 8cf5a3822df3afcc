#pragma once

#include "tuning/KeyboardMapping.h"
#include "tuning/Scale.h"

#include <array>
#include <optional>
#include <string>

namespace vl
{

// The pitch of every MIDI key under a tuning, as the engine reads it: fixed size and plain data, so
// it can be handed to the audio thread whole.
struct KeyTuning
{
    static constexpr int numKeys = 128;

    // Semitones added to each key's number before it is played as in equal temperament with A4 at
    // 440 Hz. Zero everywhere (the default) is equal temperament itself, every key as it was.
    std::array<float, numKeys> semitoneOffsets {};

    // Keys the tuning leaves silent.
    std::array<bool, numKeys> unmapped {};

    // The frequency a mapped key sounds at, in Hz; `key` from 0 to 127.
    double frequency (int key) const noexcept;
};

// Every mapped key's offset stays within this many semitones (100 octaves) of equal temperament,
// which keeps its frequency a finite, non-zero float; keys a tuning would take further are silent.
inline constexpr float maxSemitoneOffset = 1200.0f;

KeyTuning equalTemperament() noexcept;

// `scale` played through `mapping`: each key's degree comes from its place in the mapping's
// repeats counted from the middle key, each repeat rising by the octave degree's pitch, and every
// pitch scaled so that the reference key sounds the reference frequency. Nothing, with the reason,
// when the mapping does not fit the scale or leaves the reference key silent, which would give the
// reference frequency nothing to tune.
std::optional<KeyTuning> buildKeyTuning (const Scale& scale, const KeyboardMapping& mapping, std::string& error);

} // namespace vl
