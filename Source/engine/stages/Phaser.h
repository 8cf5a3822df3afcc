#pragma once

#include "engine/record/EngineParams.h"
#include "engine/tempo/LfoClock.h"

#include <array>

namespace vl
{

// Phaser: four first-order all-passes per channel with feedback, swept exponentially from
// 250 Hz to 3 kHz by one sine; the right sweep runs 1.4 rad ahead to spread the notches.
// Synced, the sweep's rate is a note value of the song's tempo (`bpm`) and its phase follows the song.
class Phaser
{
public:
    static constexpr LfoControls lfo { &EngineParams::phRate, &EngineParams::phSync, parameterIndex ("phRate") };

    static bool isOn (const EngineParams& params) noexcept { return params.phMix > stageThreshold; }

    void prepare() noexcept;
    void refresh (const EngineParams& params, double bpm) noexcept { increment = lfoClock::increment (params, lfo, bpm); }

    // The song's transport and tempo for the stretch about to play.
    void followSong (const EngineParams& params, const Transport& song, double bpm) noexcept
    {
        lfoClock::followSong (params, lfo, song, bpm, phase, increment);
    }

    // The stretch in place while the phaser is on; while off it passes it. Switched on again, it
    // starts from silence: what it held when it went off is gone.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while the mix moves from `from` to `to` across the stretch (the feedback and the
    // rate are the refresh's, from `to`).
    void glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept;

    // Off, or with nothing left in its all-passes and feedback: silence stays silence.
    bool isAtRest (const EngineParams& params) const noexcept;

    // In silence at rest: only the sweep moves on, as process would move it.
    void rest (int numSamples, const EngineParams& params) noexcept;

    std::array<float, 4> statesL {}, statesR {};
    float feedbackL = 0.0f, feedbackR = 0.0f;
    float phase = 0.0f, increment = 0.0f;
    bool running = false; // on at the last stretch

private:
    void switchOn() noexcept;
    template <typename MixAt>
    void run (float* left, float* right, int numSamples, const EngineParams& params, MixAt mixAt) noexcept;
};

} // namespace vl
