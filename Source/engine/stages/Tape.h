#pragma once

#include "engine/glide/Ramp.h"
#include "engine/record/EngineParams.h"

#include <cstdint>
#include <vector>

namespace vl
{

// Tape: a 12 ms delay wobbled by wow (0.5 Hz), flutter (6.5 Hz) and a slow random drift, then
// tanh saturation, an age low-pass and partly correlated stereo hiss. No dry path: while on, the
// stage replaces the signal. Switched on or off while the engine plays, it crosses between the
// straight signal and its own output over 5 ms (on: once its line holds the delay's worth of
// the signal), and the saturation comes and goes over 20 ms.
class Tape
{
public:
    // Sizes the lines for 60 ms, clears them and resets the state. Allocates: only while no
    // audio runs.
    void prepare (float sampleRate);

    // Works out whether the stage should run (any of its four controls up) and its coefficients.
    void refresh (const EngineParams& params) noexcept;

    // The stretch in place while on. Switched on here (nothing sounded), it starts at once from
    // empty lines; off, the stage is frozen.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while wow, hiss and saturation move from `from` to `to`, crossing in or out.
    void glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept;

    // The tape never rests while it runs: its drift and hiss draw noise at every sample.
    bool isAtRest() const noexcept { return ! running; }

    // A crossing or the saturation's fade is under way.
    bool isFading() const noexcept;

    std::vector<float> lineL, lineR;
    int32_t mask = 0, write = 0;
    float wowPhase = 0.0f, flutterPhase = 0.0f, drift = 0.0f;
    bool on = false;      // what the controls ask for
    bool running = false; // computing: on, or crossing out
    bool saturating = false;
    float satGain = 1.0f, ageCoef = 1.0f, ageL = 0.0f, ageR = 0.0f;
    float hissLp = 0.0f;
    uint32_t rng = 0;
    SwitchFade output;     // the tape's share of the output against the straight signal
    SwitchFade saturation; // the saturation's share against the unsaturated signal
    int32_t warmupLeft = 0, warmupLength = 0;

private:
    void switchOn (bool crossIn) noexcept;
    template <typename ControlsAt>
    void run (float* left, float* right, int numSamples, float sampleRate, ControlsAt controlsAt) noexcept;
};

} // namespace vl
