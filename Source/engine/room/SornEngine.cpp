#include "engine/room/SornEngine.h"

#include <emmintrin.h>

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
constexpr std::array<float, SornEngine::numDiffusers> diffuserBaseSeconds { 0.004771f, 0.003595f, 0.01273f, 0.009307f,
                                                                            0.00437f,  0.00393f,  0.01197f, 0.0101f };
constexpr std::array<float, SornEngine::numLines> modRateMultipliers { 1.0f,   1.137f, 1.274f, 1.411f,
                                                                       1.548f, 1.685f, 1.822f, 1.959f };
constexpr SornEngine::PerLine outSignsLeft { 1, -1, 1, 1, -1, 1, -1, -1 };
constexpr SornEngine::PerLine outSignsRight { 1, 1, -1, 1, 1, -1, -1, 1 };
constexpr SornEngine::PerLine inSigns { 1, -1, 1, -1, 1, 1, -1, -1 };

constexpr double lfoSpacingRadians = 1.1553981; // starting phase step between the lines' oscillators
constexpr float earlyFirstMs = 8.0f, earlyLastMs = 80.0f, earlyAmplitude = 0.7f;

int32_t powerOfTwoAtLeast (double samples) noexcept
{
    const auto wanted = (int32_t) samples;
    int32_t size = 1;
    while (size < wanted)
        size <<= 1;
    return size;
}

} // namespace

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
    lenNow.fill (-1.0f);
    earlyNowL[0] = -1.0f;
    dampState = {};
    lowState = {};
    for (int k = 0; k < numLines; ++k)
    {
        lfoCos[(size_t) k] = (float) std::cos (k * lfoSpacingRadians);
        lfoSin[(size_t) k] = (float) std::sin (k * lfoSpacingRadians);
    }
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
    needsRebuild = true;
}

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

    predelaySamples = std::clamp ((int32_t) (predelayMs * 0.001f * fs), 0, std::max (preMask - 8, 0));
    rebuildEarlyReflections (fs);

    earlyOutGain = 1.4f * earlyLevel;
    frontChunk = longestFrontChunk();

    // Never set (after a prepare): the lengths start where they belong.
    if (earlyNowL[0] < 0.0f)
        settleFront();
    frontMoving = false;
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        frontMoving = frontMoving || earlyNowL[i] != (float) earlyDelayL[i] || earlyNowR[i] != (float) earlyDelayR[i];
    for (size_t i = 0; i < (size_t) numDiffusers; ++i)
        frontMoving = frontMoving || diffNow[i] != (float) diffLength[i];
    lowCutCoef = vl::dsp::onePoleCoef (std::max (lowCutHz, 10.0f), fs);
    highCutCoef = vl::dsp::onePoleCoef (std::min (highCutHz, 0.45f * fs), fs);
    needsRebuild = false;
}

// The longest stretch whose samples never read what another sample of it writes: shorter than
// every all-pass and than the room left behind the longest input-line tap.
int SornEngine::longestFrontChunk() const noexcept
{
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
        const float g = std::pow (10.0f, -3.0f * length / (t * fs));
        const float gHigh = std::pow (10.0f, -3.0f * length / (tHigh * fs));
        const float gLow = std::pow (10.0f, -3.0f * length / (tLow * fs));

        float pole = 0.0f;
        const float r = gHigh / g;
        if (r < 0.9999f)
        {
            const float q = 1.0f - r * r * cosRef;
            const float oneMinusR2 = 1.0f - r * r;
            pole = (q - std::sqrt (std::max (q * q - oneMinusR2 * oneMinusR2, 0.0f))) / oneMinusR2;
        }
        dampPole[k] = pole;
        dampGain[k] = g * (1.0f - pole);
        lowExtra[k] = gLow - g;
    }

    crossoverCoef = vl::dsp::onePoleCoef (250.0f, fs);
    inputGain = 0.5f;
    outSignL = outSignsLeft;
    outSignR = outSignsRight;
    inSign = inSigns;

    modSamples = modDepth * 6.0f * fs / 48000.0f;
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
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

    const float g1 = std::min (0.35f + 0.45f * diffusion, 0.85f);
    diffGain = { g1, g1, 0.85f * g1, 0.85f * g1 };
}

void SornEngine::rebuildEarlyReflections (float fs) noexcept
{
    // Seeded anew every time, so the pattern depends only on the size and the rate.
    uint32_t rng = 2654435769u + 2u * 7919u;
    const float scale = 0.6f + 0.8f * size;
    const float span = earlyLastMs - earlyFirstMs;
    const int32_t longest = std::max (preMask - 1, 1);

    auto delayFor = [&] (float u, float t) {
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

        const float amplitude = earlyAmplitude * std::exp (-2.2f * t);
        earlyGainL[slot] = vl::drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
        earlyGainR[slot] = vl::drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
    }
}

//==============================================================================
namespace
{
using vl::lanes::pair;

// True when every lane is +0 or -0.
inline bool allZero (__m128 bits) noexcept
{
    const __m128 magnitude = _mm_and_ps (bits, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (magnitude), _mm_setzero_si128())) == 0xffff;
}
} // namespace

bool SornEngine::isAtRest() const noexcept
{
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

    for (size_t k = 0; k < (size_t) numLines; ++k)
        if (lenNow[k] < 0.0f)
            lenNow[k] = lenTarget[k];

    if (numSamples < 1 || memory.empty())
    {
        finishCall();
        return false;
    }

    // Each call glides the lengths 8 % of the remaining way, spread evenly over its samples.
    PerLine glide {};
    for (size_t k = 0; k < (size_t) numLines; ++k)
        glide[k] = 0.08f * (lenTarget[k] - lenNow[k]) / (float) numSamples;

    LineState lines = loadLines (glide);

    const auto samples = (std::size_t) numSamples;
    if (isAtRest() && vl::dsp::allZero (left, samples) && vl::dsp::allZero (right, samples))
    {
        restFor (lines, numSamples);
        settleFront();
        storeLines (lines);
        finishCall();
        return true;
    }

    WetPath wet = loadWetPath();
    __m128 writtenBits = _mm_setzero_ps();
    FrontEnd front;

    for (int start = 0; start < numSamples; start += frontChunk)
    {
        const int n = std::min (frontChunk, numSamples - start);
        if (frontMoving)
            runFrontEndGliding (left + start, right + start, n, front, writtenBits);
        else
            runFrontEnd (left + start, right + start, n, front, writtenBits);
        if (wideLines)
            runLinesWide (left + start, right + start, n, front, lines, wet, writtenBits);
        else
            runLines (left + start, right + start, n, front, lines, wet, writtenBits);
        diffWrite = (diffWrite + n) & diffMask;
        preWrite = (preWrite + n) & preMask;
    }

    storeWetPath (wet);
    quietSamples = allZero (writtenBits) ? std::min (quietSamples + numSamples, quietLimit) : 0;
    storeLines (lines);
    finishCall();
    return false;
}

SornEngine::WetPath SornEngine::loadWetPath() const noexcept
{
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
                                              WetPath& wet, __m128& writtenBits) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        // The eight lines as two SSE registers: every lane does the scalar formulas' operations.
        const auto taps = stepLines (lines, front.diffused[0][j], front.diffused[1][j], writtenBits);
        mixSample (taps, front.early[0][j], front.early[1][j], wet, left[j], right[j]);
    }
}

namespace
{
// Four consecutive samples of a ring buffer from `position` (wrapped by `mask`).
inline __m128 loadRing (const float* line, int32_t position, int32_t mask) noexcept
{
    const int32_t at = position & mask;
    if (at <= mask - 3)
        return _mm_loadu_ps (line + at);
    return _mm_setr_ps (line[at], line[(at + 1) & mask], line[(at + 2) & mask], line[(at + 3) & mask]);
}

// The first `count` (1 to 4) lanes of `v` into consecutive samples from `position`.
inline void storeRing (float* line, int32_t position, int32_t mask, __m128 v, int count) noexcept
{
    const int32_t at = position & mask;
    if (count == 4 && at <= mask - 3)
    {
        _mm_storeu_ps (line + at, v);
        return;
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    for (int k = 0; k < count; ++k)
        line[(at + k) & mask] = lanes[k];
}

// Lanes past `count` zeroed, so that they never count as written.
inline __m128 firstLanes (__m128 v, int count) noexcept
{
    if (count >= 4)
        return v;
    alignas (16) const int32_t masks[4][4] = { { 0, 0, 0, 0 }, { -1, 0, 0, 0 }, { -1, -1, 0, 0 }, { -1, -1, -1, 0 } };
    return _mm_and_ps (v, _mm_load_ps (reinterpret_cast<const float*> (masks[count])));
}
} // namespace

// The input line, early reflections and diffusers for `n` samples at once, four samples to an
// SSE register: no sample of the stretch reads what another sample of it writes (frontChunk
// keeps every delay at least that long), so each lane does its sample's scalar operations, in
// their order, and nothing moves a bit.
void SornEngine::runFrontEnd (const float* inL, const float* inR, int n, FrontEnd& front, __m128& writtenBits) noexcept
{
    writeInputLine (inL, inR, n, writtenBits);
    for (int channel = 0; channel < 2; ++channel)
    {
        const int done = wideLines ? earlyReflectionsWide (channel, 0, n, front) : 0;
        earlyReflections (channel, done, n, front);
        for (int stage = 0; stage < 4; ++stage)
        {
            const int diffused = wideLines ? diffuseWide (channel, stage, 0, n, front, writtenBits) : 0;
            diffuse (channel, stage, diffused, n, front, writtenBits);
        }
    }
}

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
void SornEngine::runFrontEndGliding (const float* inL, const float* inR, int n, FrontEnd& front, __m128& writtenBits) noexcept
{
    using vl::dsp::readDelay;
    writeInputLine (inL, inR, n, writtenBits);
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
                writtenBits = _mm_or_ps (writtenBits, _mm_set_ss (v));
                front.diffused[channel][j] = z - gain * v;
            }
        }
    }
    settleFront();
}

void SornEngine::writeInputLine (const float* inL, const float* inR, int n, __m128& writtenBits) noexcept
{
    // In at most two runs, split where the line wraps.
    for (int j = 0; j < n;)
    {
        const int32_t at = (preWrite + j) & preMask;
        const int run = std::min (n - j, (int) (preMask + 1 - at));
        std::copy (inL + j, inL + j + run, preL + at);
        std::copy (inR + j, inR + j + run, preR + at);
        j += run;
    }

    int j = 0;
    for (; j + 4 <= n; j += 4)
        writtenBits = _mm_or_ps (writtenBits, _mm_or_ps (_mm_loadu_ps (inL + j), _mm_loadu_ps (inR + j)));
    for (; j < n; ++j)
        writtenBits = _mm_or_ps (writtenBits, pair (inL[j], inR[j]));
}

// Samples [from, n) of one channel's early reflections and pre-delayed send, four at a time.
void SornEngine::earlyReflections (int channel, int from, int n, FrontEnd& front) const noexcept
{
    const float* pre = channel == 0 ? preL : preR;
    const auto& delays = channel == 0 ? earlyDelayL : earlyDelayR;
    const auto& gainValues = channel == 0 ? earlyGainL : earlyGainR;
    const __m128 earlySend = _mm_set1_ps (0.35f);
    __m128 gains[numEarly];
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        gains[i] = _mm_set1_ps (gainValues[i]);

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
        __m128 early = _mm_setzero_ps();
        if (contiguous)
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = _mm_add_ps (early, _mm_mul_ps (_mm_loadu_ps (tap[i] + j), gains[i]));
        else
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = _mm_add_ps (early, _mm_mul_ps (loadRing (pre, preWrite + j - delays[i], preMask), gains[i]));
        _mm_store_ps (front.early[channel] + j, early);

        const __m128 predelayed = loadRing (pre, preWrite + j - predelaySamples, preMask);
        _mm_store_ps (front.diffused[channel] + j, _mm_add_ps (predelayed, _mm_mul_ps (earlySend, early)));
    }
}

// Samples [from, n) of one Schroeder all-pass of a channel's chain, four at a time.
void SornEngine::diffuse (int channel, int stage, int from, int n, FrontEnd& front, __m128& writtenBits) noexcept
{
    float* line = diffLine[(size_t) (channel * 4 + stage)];
    const int32_t length = diffLength[(size_t) (channel * 4 + stage)];
    const __m128 gain = _mm_set1_ps (diffGain[(size_t) stage]);

    for (int j = from; j < n; j += 4)
    {
        const int count = std::min (4, n - j);
        const __m128 u = _mm_load_ps (front.diffused[channel] + j);
        const __m128 z = loadRing (line, diffWrite + j - length, diffMask);
        const __m128 v = _mm_add_ps (u, _mm_mul_ps (gain, z));
        storeRing (line, diffWrite + j, diffMask, v, count);
        writtenBits = _mm_or_ps (writtenBits, firstLanes (v, count));
        _mm_store_ps (front.diffused[channel] + j, _mm_sub_ps (z, _mm_mul_ps (gain, v)));
    }
}

// At rest every sample the loop would read and write is zero and stays zero; only the lines'
// oscillators, gliding lengths and write positions move on, exactly as the loop moves them.
void SornEngine::restFor (LineState& lines, int numSamples) noexcept
{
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
        s.cosine[h] = _mm_loadu_ps (lfoCos.data() + at);
        s.sine[h] = _mm_loadu_ps (lfoSin.data() + at);
        s.stepCos[h] = _mm_loadu_ps (lfoStepCos.data() + at);
        s.stepSin[h] = _mm_loadu_ps (lfoStepSin.data() + at);
        s.length[h] = _mm_loadu_ps (lenNow.data() + at);
        s.glide[h] = _mm_loadu_ps (glide.data() + at);
        s.damp[h] = _mm_loadu_ps (dampState.data() + at);
        s.low[h] = _mm_loadu_ps (lowState.data() + at);
        s.dampPole[h] = _mm_loadu_ps (dampPole.data() + at);
        s.dampGain[h] = _mm_loadu_ps (dampGain.data() + at);
        s.lowExtra[h] = _mm_loadu_ps (lowExtra.data() + at);
        s.outSignL[h] = _mm_loadu_ps (outSignL.data() + at);
        s.outSignR[h] = _mm_loadu_ps (outSignR.data() + at);
        alignas (16) float gainSign[4];
        for (size_t k = 0; k < 4; ++k)
            gainSign[k] = inputGain * inSign[at + k];
        s.inputGainSign[h] = _mm_load_ps (gainSign);
    }
    return s;
}

void SornEngine::storeLines (const LineState& s) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        const size_t at = (size_t) h * 4;
        _mm_storeu_ps (lfoCos.data() + at, s.cosine[h]);
        _mm_storeu_ps (lfoSin.data() + at, s.sine[h]);
        _mm_storeu_ps (lenNow.data() + at, s.length[h]);
        _mm_storeu_ps (dampState.data() + at, s.damp[h]);
        _mm_storeu_ps (lowState.data() + at, s.low[h]);
    }
}

VORL_ALWAYS_INLINE void SornEngine::advanceOscillators (LineState& s) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        const __m128 c = s.cosine[h], sn = s.sine[h];
        s.cosine[h] = _mm_sub_ps (_mm_mul_ps (c, s.stepCos[h]), _mm_mul_ps (sn, s.stepSin[h]));
        s.sine[h] = _mm_add_ps (_mm_mul_ps (c, s.stepSin[h]), _mm_mul_ps (sn, s.stepCos[h]));
        s.length[h] = _mm_add_ps (s.length[h], s.glide[h]);
    }
}

VORL_ALWAYS_INLINE SornEngine::LineTaps SornEngine::stepLines (LineState& s, float dL, float dR, __m128& writtenBits) noexcept
{
    const __m128 modulation = _mm_set1_ps (modSamples);
    const __m128 base = _mm_set1_ps ((float) (fdnWrite + fdnMask + 1));
    __m128 taps[2];

    advanceOscillators (s);
    for (int h = 0; h < 2; ++h)
    {
        // Linear interpolation at the fractional position, as the delay-line read does.
        const __m128 q = _mm_sub_ps (base, _mm_add_ps (s.length[h], _mm_mul_ps (modulation, s.sine[h])));
        const __m128i whole = _mm_cvttps_epi32 (q);
        const __m128 fraction = _mm_sub_ps (q, _mm_cvtepi32_ps (whole));
        alignas (16) int32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole);
        alignas (16) float a[4], b[4];
        for (int k = 0; k < 4; ++k)
        {
            const float* line = fdnLine[(size_t) (h * 4 + k)];
            a[k] = line[index[k] & fdnMask];
            b[k] = line[(index[k] + 1) & fdnMask];
        }
        const __m128 va = _mm_load_ps (a);
        taps[h] = _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (b), va), fraction));
    }

    // Hadamard butterflies, stage by stage: within each half, then across the halves.
    const __m128 signs1 = _mm_setr_ps (1.0f, -1.0f, 1.0f, -1.0f), signs2 = _mm_setr_ps (1.0f, 1.0f, -1.0f, -1.0f);
    __m128 x[2];
    for (int h = 0; h < 2; ++h)
    {
        __m128 v = taps[h];
        v = _mm_add_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)), _mm_mul_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)), signs1));
        v = _mm_add_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 1, 0)), _mm_mul_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 3, 2)), signs2));
        x[h] = v;
    }
    const __m128 scale = _mm_set1_ps (hadamardScale), crossover = _mm_set1_ps (crossoverCoef);
    const __m128 feedback[2] = { _mm_mul_ps (_mm_add_ps (x[0], x[1]), scale), _mm_mul_ps (_mm_sub_ps (x[0], x[1]), scale) };
    const __m128 input[2] = { _mm_set1_ps (dL), _mm_set1_ps (dR) };

    LineTaps out;
    for (int h = 0; h < 2; ++h)
    {
        const __m128 y = feedback[h];
        s.damp[h] = _mm_add_ps (_mm_mul_ps (s.dampGain[h], y), _mm_mul_ps (s.dampPole[h], s.damp[h]));
        s.low[h] = _mm_add_ps (s.low[h], _mm_mul_ps (crossover, _mm_sub_ps (y, s.low[h])));
        const __m128 written = _mm_add_ps (_mm_add_ps (s.damp[h], _mm_mul_ps (s.lowExtra[h], s.low[h])),
                                           _mm_mul_ps (s.inputGainSign[h], input[h]));
        alignas (16) float w[4];
        _mm_store_ps (w, written);
        for (int k = 0; k < 4; ++k)
            fdnLine[(size_t) (h * 4 + k)][fdnWrite] = w[k];
        writtenBits = _mm_or_ps (writtenBits, written);

        out.left[h] = _mm_mul_ps (s.outSignL[h], taps[h]);
        out.right[h] = _mm_mul_ps (s.outSignR[h], taps[h]);
    }
    return out;
}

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
