#pragma once

namespace vl
{

// The last stage: the output gain and a soft clipper that leaves everything below 0.9 alone and
// never lets a sample reach beyond 1 in magnitude.
class OutputStage
{
public:
    static float softClip (float v) noexcept;

    static void process (float* left, float* right, int numSamples, float gain) noexcept;

    // The same while the gain moves from `fromGain` to `toGain` across the stretch.
    static void glide (float* left, float* right, int numSamples, float fromGain, float toGain) noexcept;
};

} // namespace vl
