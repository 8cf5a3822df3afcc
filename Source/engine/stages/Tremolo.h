#pragma once

#include "engine/record/EngineParams.h"
#include "engine/tempo/LfoClock.h"

namespace vl
{

// Tremolo and autopan: sine gain modulation whose right channel runs up to half a cycle ahead.
// Synced, its rate is a note value of the song's tempo (`bpm`) and its phase follows the song.
class Tremolo
{
public:
    static constexpr LfoControls lfo { &EngineParams::tremRate, &EngineParams::tremSync, parameterIndex ("tremRate") };

    static bool isOn (const EngineParams& params) noexcept { return params.tremDepth > stageThreshold; }

    void prepare() noexcept { phase = 0.0f; }
    void refresh (const EngineParams& params, double bpm) noexcept { increment = lfoClock::increment (params, lfo, bpm); }

    // The song's transport and tempo for the stretch about to play.
    void followSong (const EngineParams& params, const Transport& song, double bpm) noexcept
    {
        lfoClock::followSong (params, lfo, song, bpm, phase, increment);
    }

    // The stretch in place while the tremolo is on; while off its phase stands still.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while the depth and autopan move from `from` to `to` across the stretch.
    void glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept;

    // In silence: only the phase moves on, as process would move it.
    void rest (int numSamples, const EngineParams& params) noexcept;

    float phase = 0.0f, increment = 0.0f;

private:
    template <typename ControlsAt>
    void run (float* left, float* right, int numSamples, ControlsAt controlsAt) noexcept;
};

} // namespace vl
