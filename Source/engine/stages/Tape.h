#pragma once

#include "engine/record/EngineParams.h"

#include <cstdint>
#include <vector>

namespace vl
{

// Tape: a 12 ms delay wobbled by wow (0.5 Hz), flutter (6.5 Hz) and a slow random drift, then
// tanh saturation, an age low-pass and partly correlated stereo hiss. No dry path.
class Tape
{
public:
    // Sizes the lines for 60 ms, clears them and resets the state. Allocates: only while no
    // audio runs.
    void prepare (float sampleRate);

    // Works out whether the stage runs at all (any of its four controls up) and its coefficients.
    void refresh (const EngineParams& params) noexcept;

    // The stretch in place while `on`; while off the stage is frozen.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The tape never rests while on: its drift and hiss draw noise at every sample.
    bool isAtRest() const noexcept { return ! on; }

    std::vector<float> lineL, lineR;
    int32_t mask = 0, write = 0;
    float wowPhase = 0.0f, flutterPhase = 0.0f, drift = 0.0f;
    bool on = false;
    float satGain = 1.0f, ageCoef = 1.0f, ageL = 0.0f, ageR = 0.0f;
    float hissLp = 0.0f;
    uint32_t rng = 0;

private:
    void processSample (float& left, float& right, const EngineParams& params) noexcept;
};

} // namespace vl
