#pragma once

#include "engine/dsp/Processor.h"
#include "engine/dsp/simd/Float4.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sn
{
namespace simd = vl::simd;

// Stereo room reverb: per channel an input line giving pre-delay and twelve early reflections and
// a chain of four all-pass diffusers, then an eight-line feedback delay network with a Hadamard
// matrix, modulated fractional delays and three-band decay filters, a wet low and high cut,
// stereo width and an equal-power mix.
class SornEngine
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 8; // four a channel: 0..3 left, 4..7 right
    static constexpr int numEarly = 12;
    static constexpr float hadamardScale = 0.35355338f; // 1 / sqrt(8): keeps the matrix lossless

    SornEngine() = default;

    // The lines are views into `memory`: a copy would point into the original.
    SornEngine (const SornEngine&) = delete;
    SornEngine& operator= (const SornEngine&) = delete;

    // Settings the owner writes between calls. When it changes one that shapes the room it sets
    // needsRebuild; width and mix act from the next call without a rebuild.
    float sampleRate = 48000.0f;
    float size = 0.5f;
    float decay = 2.0f;
    float predelayMs = 0.0f;
    float diffusion = 0.0f;
    float earlyLevel = 0.0f;
    float hfRatio = 1.0f;
    float lfRatio = 1.0f;
    float lowCutHz = 10.0f;
    float highCutHz = 20000.0f;
    float modDepth = 0.0f;
    float modRate = 0.0f;
    float width = 1.0f;
    float mix = 0.0f;
    bool needsRebuild = true;

    // Sample store: one allocation holds every line; the lines are views into it.
    std::vector<float> memory;
    std::array<float*, numLines> fdnLine {};
    std::array<float*, numDiffusers> diffLine {};
    float* preL = nullptr;
    float* preR = nullptr;
    int32_t fdnMask = 0, diffMask = 0, preMask = 0;
    int32_t fdnWrite = 0, diffWrite = 0, preWrite = 0;

    // Derived by the rebuild, and running state.
    using PerLine = std::array<float, numLines>;
    PerLine lenNow {};      // gliding delay lengths, samples; negative = not yet set
    PerLine lenTarget {};
    PerLine dampState {}, lowState {};
    PerLine dampPole {}, dampGain {}, lowExtra {};
    PerLine lfoCos {}, lfoSin {}, lfoStepCos {}, lfoStepSin {};
    PerLine outSignL {}, outSignR {}, inSign {};
    float crossoverCoef = 0.0f, inputGain = 0.0f, modSamples = 0.0f;
    std::array<int32_t, numDiffusers> diffLength {};
    std::array<float, 4> diffGain {};
    int32_t predelaySamples = 0;
    std::array<int32_t, numEarly> earlyDelayL {}, earlyDelayR {};
    std::array<float, numEarly> earlyGainL {}, earlyGainR {};
    float earlyOutGain = 0.0f;

    // The early taps' and diffusers' lengths as they play: after a rebuild that moved them they
    // glide to the new whole-sample lengths over the next stretch, read between samples, so a
    // moving room size never jumps what they read. Negative: not yet set.
    std::array<float, numEarly> earlyNowL {}, earlyNowR {};
    std::array<float, numDiffusers> diffNow {};
    bool frontMoving = false;
    int frontChunk = 1; // samples the input line and diffusers handle at once
    bool wideLines = vl::dsp::processorHasAvx2(); // the lines in AVX2 where there is, else four lanes at a time
    float lowCutCoef = 0.0f, highCutCoef = 0.0f;
    float lowCutL = 0.0f, lowCutR = 0.0f, highCutL = 0.0f, highCutR = 0.0f;

    // Samples in a row (counted by whole calls) in which nothing but zeros was written to the
    // store: once that covers its longest line, the store holds only zeros.
    static constexpr int32_t quietLimit = 1 << 30;
    int32_t quietSamples = quietLimit;

    // Sizes and clears the store and resets the running state. The only allocation.
    void prepare (float newSampleRate);

    // Empties the store and every filter state: the room falls silent at once. Positions, the
    // modulation and the settings carry on.
    void clear() noexcept;

    // Carries out a pending rebuild, then reverberates the stretch in place. Returns true when
    // the room was at rest and the input silent: the stretch is then left as it was (silence),
    // and only the oscillators and write positions moved on.
    bool process (float* left, float* right, int numSamples) noexcept;

    // Nothing left ringing: every sample in the store and every filter state is zero.
    bool isAtRest() const noexcept;

private:
    // The eight lines' running values, held in two four-lane registers each through a call.
    struct LineState
    {
        simd::Float4 cosine[2], sine[2], stepCos[2], stepSin[2], length[2], glide[2];
        simd::Float4 damp[2], low[2], dampPole[2], dampGain[2], lowExtra[2], outSignL[2], outSignR[2], inputGainSign[2];
    };
    struct LineTaps
    {
        simd::Float4 left[2], right[2]; // each line's signed tap, summed by the caller in line order
    };

    LineState loadLines (const PerLine& glide) const noexcept;
    void storeLines (const LineState& state) noexcept;
    static void advanceOscillators (LineState& state) noexcept;
    LineTaps stepLines (LineState& state, float dL, float dR, simd::Float4& writtenBits) noexcept;
    void restFor (LineState& state, int numSamples) noexcept;

    void bindViews() noexcept;
    void rebuild() noexcept;
    void rebuildLines (float fs) noexcept;
    void rebuildDiffusers (float fs) noexcept;
    void rebuildEarlyReflections (float fs) noexcept;
    // One stretch's early reflections and diffused input, per channel.
    struct FrontEnd
    {
        static constexpr int32_t capacity = 64;
        alignas (32) float early[2][capacity];
        alignas (32) float diffused[2][capacity];
    };
    void runFrontEnd (const float* inL, const float* inR, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept;
    // The same, sample by sample, while the taps and diffusers glide to their new lengths.
    void runFrontEndGliding (const float* inL, const float* inR, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept;
    void settleFront() noexcept;
    void writeInputLine (const float* inL, const float* inR, int n, simd::Float4& writtenBits) noexcept;
    // Samples [from, n) of a channel's early reflections, and of one of its all-passes, four at
    // a time; the wide forms (SornEngineWide.cpp) do whole groups of eight from `from` and
    // return where they stopped, for the four-lane form to finish.
    void earlyReflections (int channel, int from, int n, FrontEnd& front) const noexcept;
    void diffuse (int channel, int stage, int from, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept;
    int earlyReflectionsWide (int channel, int from, int n, FrontEnd& front) const noexcept;
    int diffuseWide (int channel, int stage, int from, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept;

    // The wet cuts' states (left and right side by side) and the mix gains, through a call.
    struct WetPath
    {
        simd::Float4 lowCut, highCut;
        float wetGain, dryGain;
    };
    WetPath loadWetPath() const noexcept;
    void storeWetPath (const WetPath& wet) noexcept;
    void runLines (float* left, float* right, int n, const FrontEnd& front, LineState& lines, WetPath& wet,
                   simd::Float4& writtenBits) noexcept;
    // The same with the eight lines in one AVX2 register (SornEngineWide.cpp), same results.
    void runLinesWide (float* left, float* right, int n, const FrontEnd& front, LineState& lines, WetPath& wet,
                       simd::Float4& writtenBits) noexcept;
    // One sample's output from the lines' signed taps: their sums in line order, the wet cuts,
    // width and mix. Shared by both line loops (SornEngineMix.h).
    inline void mixSample (const LineTaps& taps, float earlyL, float earlyR, WetPath& wet, float& left, float& right) noexcept;
    int longestFrontChunk() const noexcept;
    void finishCall() noexcept;
};

} // namespace sn
