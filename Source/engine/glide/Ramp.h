#pragma once

namespace vl
{

// A control's value at each sample of a stretch of n samples while it glides: a straight line
// from its value before the stretch to its value at the stretch's last sample.
struct Ramp
{
    float start = 0.0f, step = 0.0f;

    static Ramp across (float from, float to, int numSamples) noexcept
    {
        return { from, (to - from) / (float) numSamples };
    }

    float at (int index) const noexcept { return start + step * (float) (index + 1); }
};

// A path switched in or out over a fixed time rather than at once: its weight moves in a
// straight line between 0 (out) and 1 (in).
class SwitchFade
{
public:
    void prepare (float seconds, float sampleRate) noexcept { step = 1.0f / (seconds * sampleRate); }

    // Straight to the end: used while nothing sounds, where a jump cannot be heard.
    void snap (bool in) noexcept { weight = in ? 1.0f : 0.0f; }

    bool isSettled() const noexcept { return weight == 0.0f || weight == 1.0f; }
    bool isIn() const noexcept { return weight == 1.0f; }
    bool isOut() const noexcept { return weight == 0.0f; }

    // The weight for the next sample, moving toward `in`.
    float next (bool in) noexcept
    {
        weight = in ? (weight + step < 1.0f ? weight + step : 1.0f) : (weight - step > 0.0f ? weight - step : 0.0f);
        return weight;
    }

    float weight = 1.0f;

private:
    float step = 1.0f / 960.0f;
};

} // namespace vl
