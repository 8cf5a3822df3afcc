/*
 * Stereo feedback-delay-network reverb. Input goes into a pre-delay line, from which
 * early-reflection taps and a delayed send feed each channel's chain of four Schroeder all-passes.
 * The diffused signal then drives eight modulated delay lines mixed through a Hadamard matrix,
 * with per-line damping and low-shelf filters. All buffers share one block carved up by bindViews,
 * each a power of two so that positions wrap with a mask. The caller writes the parameter fields
 * and sets needsRebuild; process then rebuilds lazily, moves the per-line state into registers for
 * the call and back, and counts silent samples so that isAtRest can let a silent stretch skip the
 * work.
 */
#include "engine/room/SornEngine.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/StereoLanes.h"
#include "engine/room/SornEngineMix.h"

#include <algorithm>
#include <cmath>

namespace sn
{

// The per-sample steps, inlined into the loop so the lines' state can stay in registers.
#define VORL_ALWAYS_INLINE inline __attribute__ ((always_inline))

namespace
{
using vl::dsp::twoPi;

// Mutually prime-ish line lengths at size 0.5 (scaled by 0.4 + 1.2 x size).
constexpr std::array<float, SornEngine::numLines> fdnBaseSeconds { 0.0371f, 0.0413f, 0.0479f, 0.0533f,
                                                                   0.0597f, 0.0671f, 0.0739f, 0.0833f };
// Each all-pass length is scaled by 0.7 + 0.6 x size. Index channel x 4 + stage, so the first four
// serve the left chain and the last four the right.
constexpr std::array<float, SornEngine::numDiffusers> diffuserBaseSeconds { 0.004771f, 0.003595f, 0.01273f, 0.009307f,
                                                                            0.00437f,  0.00393f,  0.01197f, 0.0101f };
// Each line's oscillator runs at modRate times its multiplier, so no two lines move in step.
constexpr std::array<float, SornEngine::numLines> modRateMultipliers { 1.0f,   1.137f, 1.274f, 1.411f,
                                                                       1.548f, 1.685f, 1.822f, 1.959f };
// Per-line signs for the two outputs and the input. The left and right patterns differ, so the two
// outputs draw different sums from the same taps.
constexpr SornEngine::PerLine outSignsLeft { 1, -1, 1, 1, -1, 1, -1, -1 };
constexpr SornEngine::PerLine outSignsRight { 1, 1, -1, 1, 1, -1, -1, 1 };
constexpr SornEngine::PerLine inSigns { 1, -1, 1, -1, 1, 1, -1, -1 };

constexpr double lfoSpacingRadians = 1.1553981; // starting phase step between the lines' oscillators
// Early reflections spread from 8 to 80 ms before jitter and size scaling, and start from
// amplitude 0.7.
constexpr float earlyFirstMs = 8.0f, earlyLastMs = 80.0f, earlyAmplitude = 0.7f;

// Truncates, then doubles from 1 up to the first power of two not below the result: 10947.65 gives
// 10947 and then 16384, and anything up to 1 gives 1.
int32_t powerOfTwoAtLeast (double samples) noexcept
{
    const auto wanted = (int32_t) samples;
    int32_t size = 1;
    while (size < wanted)
        size <<= 1;
    return size;
}

} // namespace

// Lays the views out in the order prepare sized the block: eight delay lines of fdnMask + 1, the
// diffusers of diffMask + 1, then the left and right input lines of preMask + 1 each. With no
// block, every view is null.
void SornEngine::bindViews() noexcept
{
    if (memory.empty())
    {
        fdnLine = {};
        diffLine = {};
        preL = preR = nullptr;
        return;
    }

    float* next = memory.data();
    for (auto& line : fdnLine)
    {
        line = next;
        next += fdnMask + 1;
    }
    for (auto& line : diffLine)
    {
        line = next;
        next += diffMask + 1;
    }
    preL = next;
    preR = next + preMask + 1;
}

void SornEngine::prepare (float newSampleRate)
{
    const double fs = newSampleRate;
    sampleRate = newSampleRate;

    // At 48 kHz these give 16384, 1024 and 32768 samples, so the block holds 8 x 16384 + 8 x 1024
    // + 2 x 32768 = 204800 floats.
    const int32_t fdnSize = powerOfTwoAtLeast (0.22657602 * fs + 64.0 * fs / 48000.0 + 8.0);
    const int32_t diffSize = powerOfTwoAtLeast (0.01755 * fs + 4.0);
    const int32_t preSize = powerOfTwoAtLeast (0.62 * fs + 8.0);
    fdnMask = fdnSize - 1;
    diffMask = diffSize - 1;
    preMask = preSize - 1;

    memory.assign ((size_t) (numLines * fdnSize + numDiffusers * diffSize + 2 * preSize), 0.0f);
    bindViews();

    fdnWrite = diffWrite = preWrite = 0;
    quietSamples = quietLimit; // a cleared store: at rest from the start
    // A negative value marks the lengths as unset, so process copies the targets in rather than
    // gliding up from nothing.
    lenNow.fill (-1.0f);
    // The same marker for the front end's lengths, tested once in rebuild.
    earlyNowL[0] = -1.0f;
    dampState = {};
    lowState = {};
    for (int k = 0; k < numLines; ++k)
    {
        // The oscillators start at unit length, their phases spaced apart by lfoSpacingRadians.
        lfoCos[(size_t) k] = (float) std::cos (k * lfoSpacingRadians);
        lfoSin[(size_t) k] = (float) std::sin (k * lfoSpacingRadians);
    }
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
    // So the first process call derives every coefficient and length before it runs.
    needsRebuild = true;
}

// Silences the reverb without touching its design. Buffers and filter states go to zero, while
// write positions, oscillator phases and gliding lengths carry on.
void SornEngine::clear() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    quietSamples = quietLimit;
    dampState = {};
    lowState = {};
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
}

//==============================================================================
void SornEngine::rebuild() noexcept
{
    const float fs = sampleRate;
    rebuildLines (fs);
    rebuildDiffusers (fs);

    // Order matters: predelaySamples must be set before the early reflections, whose taps include
    // it, and both must be set before longestFrontChunk reads them.
    predelaySamples = std::clamp ((int32_t) (predelayMs * 0.001f * fs), 0, std::max (preMask - 8, 0));
    rebuildEarlyReflections (fs);

    earlyOutGain = 1.4f * earlyLevel;
    frontChunk = longestFrontChunk();

    // Never set (after a prepare): the lengths start where they belong.
    if (earlyNowL[0] < 0.0f)
        settleFront();
    // If any tap or all-pass length differs from its new target, later chunks glide to it through
    // runFrontEndGliding instead of jumping.
    frontMoving = false;
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        frontMoving = frontMoving || earlyNowL[i] != (float) earlyDelayL[i] || earlyNowR[i] != (float) earlyDelayR[i];
    for (size_t i = 0; i < (size_t) numDiffusers; ++i)
        frontMoving = frontMoving || diffNow[i] != (float) diffLength[i];
    // The wet cuts are held in range: the low cut goes no lower than 10 Hz, and the high cut no
    // higher than 0.45 x the rate.
    lowCutCoef = vl::dsp::onePoleCoef (std::max (lowCutHz, 10.0f), fs);
    highCutCoef = vl::dsp::onePoleCoef (std::min (highCutHz, 0.45f * fs), fs);
    needsRebuild = false;
}

// The longest stretch whose samples never read what another sample of it writes: shorter than
// every all-pass and than the room left behind the longest input-line tap.
int SornEngine::longestFrontChunk() const noexcept
{
    // A tap reading further back than the line's size minus the chunk would wrap into samples this
    // chunk has just written. An all-pass shorter than the chunk, or whose size minus its length
    // is shorter, would read its own fresh writes. Example: an all-pass of 500 in a 1024 line
    // limits the chunk to min(500, 524) = 500.
    int32_t longestTap = predelaySamples;
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        longestTap = std::max ({ longestTap, earlyDelayL[i], earlyDelayR[i] });

    int32_t chunk = std::min (FrontEnd::capacity, preMask + 1 - longestTap);
    for (const int32_t length : diffLength)
        chunk = std::min ({ chunk, length, diffMask + 1 - length });
    return (int) std::max (chunk, 1);
}

void SornEngine::rebuildLines (float fs) noexcept
{
    // Lengths stay clear of the write position even with the modulation swing added.
    const float scale = 0.4f + 1.2f * size;
    // Keeps 80 samples between the longest line and the write position for the modulation swing.
    const auto longest = (float) (fdnMask - 80);
    for (int k = 0; k < numLines; ++k)
        lenTarget[(size_t) k] = std::round (std::min (fdnBaseSeconds[(size_t) k] * fs * scale, longest));

    const float t = std::max (decay, 0.05f);
    const float tHigh = t * std::max (hfRatio, 0.03f);
    const float tLow = t * lfRatio;
    const float cosRef = std::cos (twoPi * std::min (0.4f * fs, 5000.0f) / fs);

    // Per pass through line k: gain g at middle frequencies, gh at the reference frequency, gl
    // below the crossover, each giving 60 dB over its decay time.
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        const float length = lenTarget[k];
        // A pass through a line of L samples costs L / (t x fs) of the 60 dB. L = 1781, t = 2 s
        // and fs = 48000 give g ≈ 0.880.
        const float g = std::pow (10.0f, -3.0f * length / (t * fs));
        const float gHigh = std::pow (10.0f, -3.0f * length / (tHigh * fs));
        const float gLow = std::pow (10.0f, -3.0f * length / (tLow * fs));

        float pole = 0.0f;
        // r is how much further the reference frequency must drop than the middle. The pole of the
        // one-pole low-pass g (1 - p) / (1 - p z^-1), whose gain at DC is g, is solved from |H| =
        // g r at the reference, taking the root below 1. At r near 1 no damping is needed, and the
        // pole stays 0.
        const float r = gHigh / g;
        if (r < 0.9999f)
        {
            const float q = 1.0f - r * r * cosRef;
            const float oneMinusR2 = 1.0f - r * r;
            pole = (q - std::sqrt (std::max (q * q - oneMinusR2 * oneMinusR2, 0.0f))) / oneMinusR2;
        }
        dampPole[k] = pole;
        // The low state passes the signal at full gain at DC, so adding lowExtra times it lifts
        // the DC gain from g to gLow.
        dampGain[k] = g * (1.0f - pole);
        lowExtra[k] = gLow - g;
    }

    crossoverCoef = vl::dsp::onePoleCoef (250.0f, fs);
    inputGain = 0.5f;
    outSignL = outSignsLeft;
    outSignR = outSignsRight;
    inSign = inSigns;

    // Modulation depth in samples: 6 per unit of modDepth at 48 kHz, scaled with the rate. A depth
    // of 0.35 gives 2.1 samples at 48 kHz.
    modSamples = modDepth * 6.0f * fs / 48000.0f;
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        // The step angle of each oscillator's per-sample rotation.
        const float w = twoPi * modRate * modRateMultipliers[k] / fs;
        lfoStepCos[k] = std::cos (w);
        lfoStepSin[k] = std::sin (w);
    }
}

void SornEngine::rebuildDiffusers (float fs) noexcept
{
    const float scale = 0.7f + 0.6f * size;
    for (size_t i = 0; i < (size_t) numDiffusers; ++i)
        diffLength[i] = std::clamp ((int32_t) (diffuserBaseSeconds[i] * fs * scale), 1, std::max (diffMask - 1, 1));

    // Diffusion 0.75 gives 0.6875 for the first two stages and about 0.584 for the last two. Both
    // channels share the stage gains.
    const float g1 = std::min (0.35f + 0.45f * diffusion, 0.85f);
    diffGain = { g1, g1, 0.85f * g1, 0.85f * g1 };
}

void SornEngine::rebuildEarlyReflections (float fs) noexcept
{
    // Seeded anew every time, so the pattern depends only on the size and the rate.
    uint32_t rng = 2654435769u + 2u * 7919u;
    // Each reflection draws four uniforms in a fixed order (left delay, right delay, left sign,
    // right sign), so reordering the draws changes the whole pattern.
    const float scale = 0.6f + 0.8f * size;
    const float span = earlyLastMs - earlyFirstMs;
    const int32_t longest = std::max (preMask - 1, 1);

    auto delayFor = [&] (float u, float t) {
        // Reflection i sits at t = i / numEarly of the span, jittered by 0.8 to 1.2, so the last
        // one falls between 65.6 and 94.4 ms before the size scale. The predelay is then added,
        // and the sum is capped below the line's size.
        const float ms = earlyFirstMs + span * t * (0.8f + 0.4f * u);
        const auto samples = std::max ((int32_t) (fs * 0.001f * scale * ms), 1);
        return std::min (samples + predelaySamples, longest);
    };

    for (int i = 1; i <= numEarly; ++i)
    {
        const float t = (float) i / (float) numEarly;
        const auto slot = (size_t) (i - 1);
        earlyDelayL[slot] = delayFor (vl::drawUniform (rng), t);
        earlyDelayR[slot] = delayFor (vl::drawUniform (rng), t);

        // Amplitude falls as exp(-2.2 t), to about 0.11 of 0.7 at the last reflection. It is then
        // scaled by 0.45 and given a random sign.
        const float amplitude = earlyAmplitude * std::exp (-2.2f * t);
        earlyGainL[slot] = vl::drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
        earlyGainR[slot] = vl::drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
    }
}

//==============================================================================
namespace
{
using vl::lanes::pair;

} // namespace

bool SornEngine::isAtRest() const noexcept
{
    // Rest needs a full cycle of the longest buffer with no nonzero bit written, so that every
    // slot of every buffer has since been overwritten with zero. Every filter state must also be
    // exactly zero.
    const int32_t cycle = std::max ({ fdnMask, diffMask, preMask }) + 1;
    if (quietSamples < cycle)
        return false;

    for (size_t k = 0; k < (size_t) numLines; ++k)
        if (dampState[k] != 0.0f || lowState[k] != 0.0f)
            return false;
    return lowCutL == 0.0f && lowCutR == 0.0f && highCutL == 0.0f && highCutR == 0.0f;
}

bool SornEngine::process (float* left, float* right, int numSamples) noexcept
{
    if (needsRebuild)
        rebuild();

    // Lengths still unset since prepare take their targets outright.
    for (size_t k = 0; k < (size_t) numLines; ++k)
        if (lenNow[k] < 0.0f)
            lenNow[k] = lenTarget[k];

    // With no samples or no buffers, only the per-call upkeep runs, and the stretch counts as
    // changed.
    if (numSamples < 1 || memory.empty())
    {
        finishCall();
        return false;
    }

    // Each call glides the lengths 8 % of the remaining way, spread evenly over its samples.
    PerLine glide {};
    // Target 2000, now 1800, over 64 samples: 0.25 per sample, reaching 1816 by the end of the
    // call.
    for (size_t k = 0; k < (size_t) numLines; ++k)
        glide[k] = 0.08f * (lenTarget[k] - lenNow[k]) / (float) numSamples;

    LineState lines = loadLines (glide);

    const auto samples = (std::size_t) numSamples;
    // A silent stretch into a resting reverb would only produce and write zeros, so the loop is
    // skipped and the stretch left as it is. The front end jumps to its targets, since there is
    // nothing to smooth.
    if (isAtRest() && vl::dsp::allZero (left, samples) && vl::dsp::allZero (right, samples))
    {
        restFor (lines, numSamples);
        settleFront();
        storeLines (lines);
        finishCall();
        return true;
    }

    WetPath wet = loadWetPath();
    simd::Float4 writtenBits = simd::zero();
    FrontEnd front;

    // Each chunk runs the front end over all its samples before the lines consume them. The
    // diffuser and input write positions move only after both, since the chunk's reads are
    // relative to its start.
    for (int start = 0; start < numSamples; start += frontChunk)
    {
        const int n = std::min (frontChunk, numSamples - start);
        if (frontMoving)
            runFrontEndGliding (left + start, right + start, n, front, writtenBits);
        else
            runFrontEnd (left + start, right + start, n, front, writtenBits);
        if (wideLines)
        {
            // (Builds without the wide forms never set wideLines, and leave the call out.)
            if constexpr (vl::dsp::wideLanesBuilt)
                runLinesWide (left + start, right + start, n, front, lines, wet, writtenBits);
        }
        else
            runLines (left + start, right + start, n, front, lines, wet, writtenBits);
        diffWrite = (diffWrite + n) & diffMask;
        preWrite = (preWrite + n) & preMask;
    }

    storeWetPath (wet);
    // Any nonzero bit written this call restarts the quiet count, and -0 counts too. Otherwise the
    // count grows, capped at quietLimit.
    quietSamples = simd::allZero (writtenBits) ? std::min (quietSamples + numSamples, quietLimit) : 0;
    storeLines (lines);
    finishCall();
    return false;
}

SornEngine::WetPath SornEngine::loadWetPath() const noexcept
{
    // Equal-power gains: a mix of 0.5 gives about 0.707 for both.
    return { pair (lowCutL, lowCutR), pair (highCutL, highCutR), std::sqrt (mix), std::sqrt (1.0f - mix) };
}

void SornEngine::storeWetPath (const WetPath& wet) noexcept
{
    lowCutL = vl::lanes::left (wet.lowCut);
    lowCutR = vl::lanes::right (wet.lowCut);
    highCutL = vl::lanes::left (wet.highCut);
    highCutR = vl::lanes::right (wet.highCut);
}

// The feedback network, wet cuts, width and mix for a stretch whose front end has run.
VORL_ALWAYS_INLINE void SornEngine::runLines (float* left, float* right, int n, const FrontEnd& front, LineState& lines,
                                              WetPath& wet, simd::Float4& writtenBits) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        // The eight lines as two four-lane registers: every lane does the scalar formulas' operations.
        const auto taps = stepLines (lines, front.diffused[0][j], front.diffused[1][j], writtenBits);
        mixSample (taps, front.early[0][j], front.early[1][j], wet, left[j], right[j]);
    }
}

namespace
{
// Four consecutive samples of a ring buffer from `position` (wrapped by `mask`).
inline simd::Float4 loadRing (const float* line, int32_t position, int32_t mask) noexcept
{
    // The fast path needs four slots before the wrap. With mask 1023, at = 1020 qualifies, while
    // 1021 is gathered one sample at a time.
    const int32_t at = position & mask;
    if (at <= mask - 3)
        return simd::loadUnaligned (line + at);
    return simd::setr (line[at], line[(at + 1) & mask], line[(at + 2) & mask], line[(at + 3) & mask]);
}

// The first `count` (1 to 4) lanes of `v` into consecutive samples from `position`.
inline void storeRing (float* line, int32_t position, int32_t mask, simd::Float4 v, int count) noexcept
{
    const int32_t at = position & mask;
    // A partial store writes only `count` slots, so ring samples past the end of the stretch stay
    // untouched.
    if (count == 4 && at <= mask - 3)
    {
        simd::storeUnaligned (line + at, v);
        return;
    }
    alignas (16) float lanes[4];
    simd::store (lanes, v);
    for (int k = 0; k < count; ++k)
        line[(at + k) & mask] = lanes[k];
}

// Lanes past `count` zeroed, so that they never count as written.
inline simd::Float4 firstLanes (simd::Float4 v, int count) noexcept
{
    if (count >= 4)
        return v;
    // Row `count` holds `count` all-ones lanes followed by zeros, so count 0 zeroes everything.
    alignas (16) const int32_t masks[4][4] = { { 0, 0, 0, 0 }, { -1, 0, 0, 0 }, { -1, -1, 0, 0 }, { -1, -1, -1, 0 } };
    return simd::keep (v, simd::loadMask (masks[count]));
}
} // namespace

// The input line, early reflections and diffusers for `n` samples at once, four samples to a
// register: no sample of the stretch reads what another sample of it writes (frontChunk
// keeps every delay at least that long), so each lane does its sample's scalar operations, in
// their order, and nothing moves a bit.
void SornEngine::runFrontEnd (const float* inL, const float* inR, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept
{
    // The input line is written first, so taps shorter than the chunk read this chunk's own input.
    writeInputLine (inL, inR, n, writtenBits);
    for (int channel = 0; channel < 2; ++channel)
    {
        int done = 0;
        if constexpr (vl::dsp::wideLanesBuilt)
            done = wideLines ? earlyReflectionsWide (channel, 0, n, front) : 0;
        earlyReflections (channel, done, n, front);
        for (int stage = 0; stage < 4; ++stage)
        {
            int diffused = 0;
            if constexpr (vl::dsp::wideLanesBuilt)
                diffused = wideLines ? diffuseWide (channel, stage, 0, n, front, writtenBits) : 0;
            diffuse (channel, stage, diffused, n, front, writtenBits);
        }
    }
}

// Jumps every tap and all-pass to its target length and ends any glide.
void SornEngine::settleFront() noexcept
{
    for (size_t i = 0; i < (size_t) numEarly; ++i)
    {
        earlyNowL[i] = (float) earlyDelayL[i];
        earlyNowR[i] = (float) earlyDelayR[i];
    }
    for (size_t i = 0; i < (size_t) numDiffusers; ++i)
        diffNow[i] = (float) diffLength[i];
    frontMoving = false;
}

// Every tap and all-pass moves in a straight line from its length before the stretch to its new
// one, read between samples; the whole chain runs a sample at a time, in the order of the
// four-lane form (the input line first, then each channel's taps, then its all-passes in turn).
void SornEngine::runFrontEndGliding (const float* inL, const float* inR, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept
{
    using vl::dsp::readDelay;
    writeInputLine (inL, inR, n, writtenBits);
    // Sample j of n reaches (j + 1) / n of the way, so the last sample lands on the target: from
    // 100 to 104 over 4 samples reads 101, 102, 103, 104.
    const auto along = [n] (float from, int32_t to, int j) { return from + ((float) to - from) * (float) (j + 1) / (float) n; };

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* pre = channel == 0 ? preL : preR;
        const auto& delays = channel == 0 ? earlyDelayL : earlyDelayR;
        const auto& delaysNow = channel == 0 ? earlyNowL : earlyNowR;
        const auto& gains = channel == 0 ? earlyGainL : earlyGainR;
        for (int j = 0; j < n; ++j)
        {
            float early = 0.0f;
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early += readDelay (pre, preMask, preWrite + j, along (delaysNow[i], delays[i], j)) * gains[i];
            front.early[channel][j] = early;
            // The predelayed send is read at its new integer length, without a glide.
            front.diffused[channel][j] = pre[(preWrite + j - predelaySamples) & preMask] + 0.35f * early;
        }

        for (int stage = 0; stage < 4; ++stage)
        {
            const auto index = (size_t) (channel * 4 + stage);
            float* line = diffLine[index];
            const float gain = diffGain[(size_t) stage];
            for (int j = 0; j < n; ++j)
            {
                const float z = readDelay (line, diffMask, diffWrite + j, along (diffNow[index], diffLength[index], j));
                const float v = front.diffused[channel][j] + gain * z;
                line[(diffWrite + j) & diffMask] = v;
                // Only lane 0 carries a sample here; the other lanes add no bits.
                writtenBits = simd::bitOr (writtenBits, simd::setr (v, 0.0f, 0.0f, 0.0f));
                front.diffused[channel][j] = z - gain * v;
            }
        }
    }
    // Later chunks of this call use the fixed-length forms at the targets.
    settleFront();
}

void SornEngine::writeInputLine (const float* inL, const float* inR, int n, simd::Float4& writtenBits) noexcept
{
    // In at most two runs, split where the line wraps.
    for (int j = 0; j < n;)
    {
        // The write splits where the line wraps: with 32768 slots, at = 32760 and 16 samples, 8 go
        // to the end and 8 to the start.
        const int32_t at = (preWrite + j) & preMask;
        const int run = std::min (n - j, (int) (preMask + 1 - at));
        std::copy (inL + j, inL + j + run, preL + at);
        std::copy (inR + j, inR + j + run, preR + at);
        j += run;
    }

    // Input bits count as written, since the input line now holds them, so a nonzero input keeps
    // the reverb from resting.
    int j = 0;
    for (; j + 4 <= n; j += 4)
        writtenBits = simd::bitOr (writtenBits, simd::bitOr (simd::loadUnaligned (inL + j), simd::loadUnaligned (inR + j)));
    for (; j < n; ++j)
        writtenBits = simd::bitOr (writtenBits, pair (inL[j], inR[j]));
}

// Samples [from, n) of one channel's early reflections and pre-delayed send, four at a time.
void SornEngine::earlyReflections (int channel, int from, int n, FrontEnd& front) const noexcept
{
    const float* pre = channel == 0 ? preL : preR;
    const auto& delays = channel == 0 ? earlyDelayL : earlyDelayR;
    const auto& gainValues = channel == 0 ? earlyGainL : earlyGainR;
    const simd::Float4 earlySend = simd::set1 (0.35f);
    simd::Float4 gains[numEarly];
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        gains[i] = simd::set1 (gainValues[i]);

    // Where no tap's stretch wraps round the line (nearly always), plain pointers serve.
    const int span = (n + 3) & ~3;
    const float* tap[numEarly];
    bool contiguous = true;
    for (size_t i = 0; i < (size_t) numEarly; ++i)
    {
        const int32_t at = (preWrite - delays[i]) & preMask;
        contiguous = contiguous && at + span <= preMask + 1;
        tap[i] = pre + at;
    }

    for (int j = from; j < n; j += 4)
    {
        simd::Float4 early = simd::zero();
        if (contiguous)
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = simd::add (early, simd::mul (simd::loadUnaligned (tap[i] + j), gains[i]));
        else
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = simd::add (early, simd::mul (loadRing (pre, preWrite + j - delays[i], preMask), gains[i]));
        simd::store (front.early[channel] + j, early);

        // The predelayed send plus 0.35 of the early sum is what enters the all-passes.
        const simd::Float4 predelayed = loadRing (pre, preWrite + j - predelaySamples, preMask);
        simd::store (front.diffused[channel] + j, simd::add (predelayed, simd::mul (earlySend, early)));
    }
}

// Samples [from, n) of one Schroeder all-pass of a channel's chain, four at a time.
void SornEngine::diffuse (int channel, int stage, int from, int n, FrontEnd& front, simd::Float4& writtenBits) noexcept
{
    float* line = diffLine[(size_t) (channel * 4 + stage)];
    const int32_t length = diffLength[(size_t) (channel * 4 + stage)];
    const simd::Float4 gain = simd::set1 (diffGain[(size_t) stage]);

    for (int j = from; j < n; j += 4)
    {
        const int count = std::min (4, n - j);
        const simd::Float4 u = simd::load (front.diffused[channel] + j);
        // Schroeder all-pass: v = u + g z goes into the line, and z - g v comes out.
        const simd::Float4 z = loadRing (line, diffWrite + j - length, diffMask);
        const simd::Float4 v = simd::add (u, simd::mul (gain, z));
        storeRing (line, diffWrite + j, diffMask, v, count);
        writtenBits = simd::bitOr (writtenBits, firstLanes (v, count));
        simd::store (front.diffused[channel] + j, simd::sub (z, simd::mul (gain, v)));
    }
}

// At rest every sample the loop would read and write is zero and stays zero; only the lines'
// oscillators, gliding lengths and write positions move on, exactly as the loop moves them.
void SornEngine::restFor (LineState& lines, int numSamples) noexcept
{
    // advanceOscillators also moves the lengths along their glide, so a glide carries on through
    // rest.
    for (int j = 0; j < numSamples; ++j)
        advanceOscillators (lines);

    fdnWrite = (fdnWrite + numSamples) & fdnMask;
    diffWrite = (diffWrite + numSamples) & diffMask;
    preWrite = (preWrite + numSamples) & preMask;
}

SornEngine::LineState SornEngine::loadLines (const PerLine& glide) const noexcept
{
    LineState s;
    for (int h = 0; h < 2; ++h)
    {
        const size_t at = (size_t) h * 4;
        s.cosine[h] = simd::loadUnaligned (lfoCos.data() + at);
        s.sine[h] = simd::loadUnaligned (lfoSin.data() + at);
        s.stepCos[h] = simd::loadUnaligned (lfoStepCos.data() + at);
        s.stepSin[h] = simd::loadUnaligned (lfoStepSin.data() + at);
        s.length[h] = simd::loadUnaligned (lenNow.data() + at);
        s.glide[h] = simd::loadUnaligned (glide.data() + at);
        s.damp[h] = simd::loadUnaligned (dampState.data() + at);
        s.low[h] = simd::loadUnaligned (lowState.data() + at);
        s.dampPole[h] = simd::loadUnaligned (dampPole.data() + at);
        s.dampGain[h] = simd::loadUnaligned (dampGain.data() + at);
        s.lowExtra[h] = simd::loadUnaligned (lowExtra.data() + at);
        s.outSignL[h] = simd::loadUnaligned (outSignL.data() + at);
        s.outSignR[h] = simd::loadUnaligned (outSignR.data() + at);
        alignas (16) float gainSign[4];
        for (size_t k = 0; k < 4; ++k)
            gainSign[k] = inputGain * inSign[at + k];
        s.inputGainSign[h] = simd::load (gainSign);
    }
    return s;
}

// Only the values the loop changes are written back; the coefficients stay as rebuild set them.
void SornEngine::storeLines (const LineState& s) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        const size_t at = (size_t) h * 4;
        simd::storeUnaligned (lfoCos.data() + at, s.cosine[h]);
        simd::storeUnaligned (lfoSin.data() + at, s.sine[h]);
        simd::storeUnaligned (lenNow.data() + at, s.length[h]);
        simd::storeUnaligned (dampState.data() + at, s.damp[h]);
        simd::storeUnaligned (lowState.data() + at, s.low[h]);
    }
}

VORL_ALWAYS_INLINE void SornEngine::advanceOscillators (LineState& s) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        const simd::Float4 c = s.cosine[h], sn = s.sine[h];
        // Rotates each (cos, sin) pair by the line's step angle. Rounding lets the pair's length
        // drift, which finishCall corrects once per call.
        s.cosine[h] = simd::sub (simd::mul (c, s.stepCos[h]), simd::mul (sn, s.stepSin[h]));
        s.sine[h] = simd::add (simd::mul (c, s.stepSin[h]), simd::mul (sn, s.stepCos[h]));
        s.length[h] = simd::add (s.length[h], s.glide[h]);
    }
}

VORL_ALWAYS_INLINE SornEngine::LineTaps SornEngine::stepLines (LineState& s, float dL, float dR, simd::Float4& writtenBits) noexcept
{
    const simd::Float4 modulation = simd::set1 (modSamples);
    // Adding the buffer size keeps the read position positive, so truncation rounds down. Write
    // 10, size 16384 and length 1781.3 give 14612.7: index 14612, fraction 0.7.
    const simd::Float4 base = simd::set1 ((float) (fdnWrite + fdnMask + 1));
    simd::Float4 taps[2];

    advanceOscillators (s);
    for (int h = 0; h < 2; ++h)
    {
        // Linear interpolation at the fractional position, as the delay-line read does.
        const simd::Float4 q = simd::sub (base, simd::add (s.length[h], simd::mul (modulation, s.sine[h])));
        const simd::Int4 whole = simd::truncateToInt (q);
        const simd::Float4 fraction = simd::sub (q, simd::toFloat (whole));
        alignas (16) int32_t index[4];
        simd::storeInt (index, whole);
        alignas (16) float a[4], b[4];
        for (int k = 0; k < 4; ++k)
        {
            const float* line = fdnLine[(size_t) (h * 4 + k)];
            a[k] = line[index[k] & fdnMask];
            b[k] = line[(index[k] + 1) & fdnMask];
        }
        const simd::Float4 va = simd::load (a);
        taps[h] = simd::add (va, simd::mul (simd::sub (simd::load (b), va), fraction));
    }

    // Hadamard butterflies, stage by stage: within each half, then across the halves.
    const simd::Float4 signs1 = simd::setr (1.0f, -1.0f, 1.0f, -1.0f), signs2 = simd::setr (1.0f, 1.0f, -1.0f, -1.0f);
    simd::Float4 x[2];
    for (int h = 0; h < 2; ++h)
    {
        simd::Float4 v = taps[h];
        // Lane pairs give sums and differences, then the pairs of pairs do, forming a four-point
        // Hadamard on each half.
        v = simd::add (simd::duplicateEven (v), simd::mul (simd::duplicateOdd (v), signs1));
        v = simd::add (simd::duplicateLow (v), simd::mul (simd::duplicateHigh (v), signs2));
        x[h] = v;
    }
    const simd::Float4 scale = simd::set1 (hadamardScale), crossover = simd::set1 (crossoverCoef);
    // The sum and difference of the halves complete the eight-point transform, with hadamardScale
    // applied to both.
    const simd::Float4 feedback[2] = { simd::mul (simd::add (x[0], x[1]), scale), simd::mul (simd::sub (x[0], x[1]), scale) };
    const simd::Float4 input[2] = { simd::set1 (dL), simd::set1 (dR) };

    LineTaps out;
    for (int h = 0; h < 2; ++h)
    {
        const simd::Float4 y = feedback[h];
        // A damping low-pass on the mixed feedback, then the crossover state that drives the low
        // shelf.
        s.damp[h] = simd::add (simd::mul (s.dampGain[h], y), simd::mul (s.dampPole[h], s.damp[h]));
        s.low[h] = simd::add (s.low[h], simd::mul (crossover, simd::sub (y, s.low[h])));
        const simd::Float4 written = simd::add (simd::add (s.damp[h], simd::mul (s.lowExtra[h], s.low[h])),
                                           simd::mul (s.inputGainSign[h], input[h]));
        alignas (16) float w[4];
        simd::store (w, written);
        for (int k = 0; k < 4; ++k)
            fdnLine[(size_t) (h * 4 + k)][fdnWrite] = w[k];
        writtenBits = simd::bitOr (writtenBits, written);

        // The outputs are the taps read before feedback, signed per line.
        out.left[h] = simd::mul (s.outSignL[h], taps[h]);
        out.right[h] = simd::mul (s.outSignR[h], taps[h]);
    }
    return out;
}

// Runs at the end of every process path, the rest and empty ones included. The renormalization
// undoes the rotation's rounding drift.
void SornEngine::finishCall() noexcept
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        const float length = std::sqrt (lfoCos[k] * lfoCos[k] + lfoSin[k] * lfoSin[k]);
        lfoCos[k] /= length;
        lfoSin[k] /= length;

        vl::dsp::settle (dampState[k]);
        vl::dsp::settle (lowState[k]);
    }

    for (float* state : { &lowCutL, &lowCutR, &highCutL, &highCutR })
        vl::dsp::settle (*state);
}

} // namespace sn
