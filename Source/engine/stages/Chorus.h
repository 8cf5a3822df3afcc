#pragma once

#include "engine/record/EngineParams.h"

#include <cstdint>
#include <vector>

namespace vl
{

// Chorus: one modulated delay per channel around 7 ms, driven in quadrature by one sine.
class Chorus
{
public:
    static bool isOn (const EngineParams& params) noexcept { return params.chMix > stageThreshold; }

    // Sizes the lines for 50 ms and clears them. Allocates: only while no audio runs.
    void prepare (float sampleRate);
    void refresh (const EngineParams& params) noexcept { increment = params.chRate / params.sampleRate; }

    // The stretch in place while the chorus is on; while off its line and phase stand still.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // Off, or with only zeros in its lines: silence stays silence.
    bool isAtRest (const EngineParams& params) const noexcept { return ! isOn (params) || lineSilent; }

    // After a computed stretch: looks whether the lines hold only zeros, worth it only when the
    // input is known to stay silent.
    void noteSilence (bool inputStaysSilent, const EngineParams& params) noexcept;

    // In silence at rest: the phase and the write position move on, as process would move them.
    void rest (int numSamples, const EngineParams& params) noexcept;

    bool isPrepared() const noexcept { return ! lineL.empty(); }

    std::vector<float> lineL, lineR;
    int32_t mask = 0, write = 0;
    float phase = 0.0f, increment = 0.0f;
    bool lineSilent = true; // every sample in both lines is zero
};

} // namespace vl
