#pragma once

#include "params/ParameterSpecs.h"

#include <array>

namespace vl
{

// Plain values of every control, in the units of the parameter table, copied from the host's
// parameters once per block. The fields follow the parameter order.
struct EngineParams
{
    EngineParams() noexcept;

    float sampleRate = 48000.0f;

    float bell, bark, tone, hammer, tonebar, decay, release, velCurve, drift, spread, bendRange;
    float drive, bass, treble, warmth;
    float tremRate, tremDepth, tremStereo;
    float phMix, phRate, phFb;
    float chMix, chRate, chDepth;
    float wow, age, hiss, tapeSat;
    float revMix, revSize, revDecay;

    float outputGain = 1.0f; // from `output` in dB
    float tremSync, phSync;  // switches, 0 or 1: the section's rate is a note value of the song

    bool dirty = true; // set by every push; the engine re-derives its coefficients and clears it
};

// `output` becomes outputGain; every other parameter has a field of its own.
inline constexpr int outputParameterIndex = parameterIndex ("output");
inline constexpr int numPlainFields = numParameters - 1;

// The record's field for each parameter but `output`, in parameter order.
inline constexpr std::array<float EngineParams::*, numPlainFields> plainFields {
    &EngineParams::bell,     &EngineParams::bark,     &EngineParams::tone,       &EngineParams::hammer,
    &EngineParams::tonebar,  &EngineParams::decay,    &EngineParams::release,    &EngineParams::velCurve,
    &EngineParams::drift,    &EngineParams::spread,   &EngineParams::bendRange,  &EngineParams::drive,
    &EngineParams::bass,     &EngineParams::treble,   &EngineParams::warmth,     &EngineParams::tremRate,
    &EngineParams::tremDepth, &EngineParams::tremStereo, &EngineParams::phMix,   &EngineParams::phRate,
    &EngineParams::phFb,     &EngineParams::chMix,    &EngineParams::chRate,     &EngineParams::chDepth,
    &EngineParams::wow,      &EngineParams::age,      &EngineParams::hiss,       &EngineParams::tapeSat,
    &EngineParams::revMix,   &EngineParams::revSize,  &EngineParams::revDecay,  &EngineParams::tremSync,
    &EngineParams::phSync,
};

// The record's field for each parameter in host order; none for `output`.
inline constexpr auto parameterFields = [] {
    std::array<float EngineParams::*, numParameters> fields {};
    for (int i = 0, field = 0; i < numParameters; ++i)
        fields[(size_t) i] = i == outputParameterIndex ? nullptr : plainFields[(size_t) field++];
    return fields;
}();

// An effect whose amount is at or below this is off: it passes the signal and its state freezes.
inline constexpr float stageThreshold = 0.001f;

// Writes parameter `index` (host order) as a plain value: a field, or outputGain for `output`.
void setPlainValue (EngineParams& params, int index, float plainValue) noexcept;

} // namespace vl
