#pragma once

#include "engine/glide/Ramp.h"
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
    // Switched on again, it starts from empty lines: it never replays what it held.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while the mix and depth move from `from` to `to` across the stretch; switched on
    // here, it lets the signal into its lines over 20 ms.
    void glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept;

    // Off, or with only zeros in its lines: silence stays silence.
    bool isAtRest (const EngineParams& params) const noexcept { return ! isOn (params) || lineSilent; }

    // Still letting the signal in after a switch-on.
    bool isFading() const noexcept { return running && ! intake.isIn(); }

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
    bool running = false;   // on at the last stretch
    SwitchFade intake;      // how much of the signal goes into the lines

private:
    // Clears what the lines held since the chorus last ran; `fadeIn` lets the signal in gradually.
    void switchOn (bool fadeIn) noexcept;
    template <typename ControlsAt>
    void run (float* left, float* right, int numSamples, float sampleRate, ControlsAt controlsAt) noexcept;
};

} // namespace vl
