#pragma once

#include "engine/record/EngineParams.h"

#include <cstdint>

namespace vl
{

// Moves the record the engine plays (`live`) toward the record the host writes, so a control
// that jumps is heard as a short glide instead of a click. One glide at a time carries every
// field that differs from where it stands to its new value in a straight line over `length`
// samples (the output level multiplicatively, so a fade is even to the ear); a value that
// arrives during a glide starts a new one from where the record stands. The last step lands on
// the target exactly, and with nothing moving the live record is the target, bit for bit.
class ParamGlide
{
public:
    static constexpr float glideSeconds = 0.02f;

    EngineParams live;

    // The glide's length for the rate.
    void prepare (float sampleRate) noexcept;

    // The live record becomes `target` at once (at prepare, restore, or while nothing sounds).
    void snapTo (const EngineParams& target) noexcept;

    // Starts a glide toward `target` from where the live record stands.
    void retarget (const EngineParams& target) noexcept;

    // True when `target` differs from the target already set.
    bool differsFrom (const EngineParams& target) const noexcept;

    bool isMoving() const noexcept { return samplesLeft > 0; }

    // The field (or the output level, for outputGain) is part of the glide under way.
    bool moves (float EngineParams::*field) const noexcept { return isMoving() && start.*field != target.*field; }

    // Moves the live record on by `numSamples` samples of the glide.
    void advance (int numSamples) noexcept;

private:
    EngineParams start, target;
    int32_t length = 960, samplesLeft = 0;
};

} // namespace vl
