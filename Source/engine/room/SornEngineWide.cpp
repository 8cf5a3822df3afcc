// The feedback network's eight lines in one AVX2 register, for processors that have it. This
// file alone is compiled for AVX2 (no FMA); every lane does the operations of the two-register
// SSE2 form in the same order, so the room sounds the same to the last bit either way.
#include "engine/room/SornEngine.h"
#include "engine/room/SornEngineMix.h"

#include <immintrin.h>

namespace sn
{

namespace
{
__m256 join (__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

void split (__m256 v, __m128 (&halves)[2]) noexcept
{
    halves[0] = _mm256_castps256_ps128 (v);
    halves[1] = _mm256_extractf128_ps (v, 1);
}

// Eight consecutive samples of a ring buffer from `position`, and back.
__m256 loadRing (const float* line, int32_t position, int32_t mask) noexcept
{
    // Masking wraps any position, negative ones included, into the line's mask + 1 samples.
    const int32_t at = position & mask;
    // With mask 1023, a start at 1016 fits in one load; at 1017 the last sample comes from index
    // 0.
    if (at <= mask - 7)
        return _mm256_loadu_ps (line + at);
    alignas (32) float v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = line[(at + k) & mask];
    return _mm256_load_ps (v);
}

void storeRing (float* line, int32_t position, int32_t mask, __m256 v) noexcept
{
    const int32_t at = position & mask;
    // Same test as loadRing: a run that would pass the end is written one sample at a time so it
    // wraps.
    if (at <= mask - 7)
    {
        _mm256_storeu_ps (line + at, v);
        return;
    }
    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, v);
    for (int k = 0; k < 8; ++k)
        line[(at + k) & mask] = lanes[k];
}
} // namespace

int SornEngine::earlyReflectionsWide (int channel, int from, int n, FrontEnd& front) const noexcept
{
    const float* pre = channel == 0 ? preL : preR;
    const auto& delays = channel == 0 ? earlyDelayL : earlyDelayR;
    const auto& gainValues = channel == 0 ? earlyGainL : earlyGainR;
    // The early reflections feed the diffusers at 0.35 on top of the pre-delayed input.
    const __m256 earlySend = _mm256_set1_ps (0.35f);
    __m256 gains[numEarly];
    for (size_t i = 0; i < (size_t) numEarly; ++i)
        gains[i] = _mm256_set1_ps (gainValues[i]);

    // Where no tap's stretch wraps round the line (nearly always), plain pointers serve.
    const float* tap[numEarly];
    bool contiguous = true;
    for (size_t i = 0; i < (size_t) numEarly; ++i)
    {
        const int32_t at = (preWrite - delays[i]) & preMask;
        // With preMask 4095, at 4090 and n 8: 4098 > 4096, so that tap wraps and every tap reads
        // through loadRing.
        contiguous = contiguous && at + n <= preMask + 1;
        tap[i] = pre + at;
    }

    int j = from;
    // Only whole groups of eight are done; the returned index is where the four-lane form picks
    // up.
    for (; j + 8 <= n; j += 8)
    {
        __m256 early = _mm256_setzero_ps();
        if (contiguous)
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = _mm256_add_ps (early, _mm256_mul_ps (_mm256_loadu_ps (tap[i] + j), gains[i]));
        else
            for (size_t i = 0; i < (size_t) numEarly; ++i)
                early = _mm256_add_ps (early, _mm256_mul_ps (loadRing (pre, preWrite + j - delays[i], preMask), gains[i]));
        _mm256_store_ps (front.early[channel] + j, early);

        const __m256 predelayed = loadRing (pre, preWrite + j - predelaySamples, preMask);
        _mm256_store_ps (front.diffused[channel] + j, _mm256_add_ps (predelayed, _mm256_mul_ps (earlySend, early)));
    }
    return j;
}

int SornEngine::diffuseWide (int channel, int stage, int from, int n, FrontEnd& front, __m128& writtenBits) noexcept
{
    float* line = diffLine[(size_t) (channel * 4 + stage)];
    const int32_t length = diffLength[(size_t) (channel * 4 + stage)];
    const __m256 gain = _mm256_set1_ps (diffGain[(size_t) stage]);
    __m256 written = _mm256_setzero_ps();

    int j = from;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 u = _mm256_load_ps (front.diffused[channel] + j);
        const __m256 z = loadRing (line, diffWrite + j - length, diffMask);
        // All-pass: the line stores u + g·z and the stage outputs z − g·v, replacing the stretch
        // in `front.diffused` for the next stage.
        const __m256 v = _mm256_add_ps (u, _mm256_mul_ps (gain, z));
        storeRing (line, diffWrite + j, diffMask, v);
        // Any nonzero sample leaves a set bit, so the caller can tell whether only zeros went into
        // the store.
        written = _mm256_or_ps (written, v);
        _mm256_store_ps (front.diffused[channel] + j, _mm256_sub_ps (z, _mm256_mul_ps (gain, v)));
    }
    // Folds the eight lanes to four for the caller's shared mask.
    writtenBits = _mm_or_ps (writtenBits, _mm_or_ps (_mm256_castps256_ps128 (written), _mm256_extractf128_ps (written, 1)));
    return j;
}

void SornEngine::runLinesWide (float* left, float* right, int n, const FrontEnd& front, LineState& lines, WetPath& wet,
                               __m128& writtenBits) noexcept
{
    __m256 cosine = join (lines.cosine[0], lines.cosine[1]), sine = join (lines.sine[0], lines.sine[1]);
    const __m256 stepCos = join (lines.stepCos[0], lines.stepCos[1]), stepSin = join (lines.stepSin[0], lines.stepSin[1]);
    __m256 length = join (lines.length[0], lines.length[1]);
    const __m256 glide = join (lines.glide[0], lines.glide[1]);
    __m256 damp = join (lines.damp[0], lines.damp[1]), low = join (lines.low[0], lines.low[1]);
    const __m256 dampPoles = join (lines.dampPole[0], lines.dampPole[1]), dampGains = join (lines.dampGain[0], lines.dampGain[1]);
    const __m256 lowExtras = join (lines.lowExtra[0], lines.lowExtra[1]);
    const __m256 signL = join (lines.outSignL[0], lines.outSignL[1]), signR = join (lines.outSignR[0], lines.outSignR[1]);
    const __m256 inputGainSign = join (lines.inputGainSign[0], lines.inputGainSign[1]);

    // Each line's start in the store, so one gather reads all eight.
    alignas (32) int32_t offsets[numLines];
    // Offsets from the store's start, so one gather with memory.data() as base reads from all
    // eight lines.
    for (int k = 0; k < numLines; ++k)
        offsets[k] = (int32_t) (fdnLine[(size_t) k] - memory.data());
    const __m256i lineOffset = _mm256_load_si256 (reinterpret_cast<const __m256i*> (offsets));
    const __m256i mask = _mm256_set1_epi32 (fdnMask), oneSample = _mm256_set1_epi32 (1);

    const __m256 modulation = _mm256_set1_ps (modSamples), scale = _mm256_set1_ps (hadamardScale);
    const __m256 crossover = _mm256_set1_ps (crossoverCoef);
    const __m256 signs1 = _mm256_setr_ps (1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    const __m256 signs2 = _mm256_setr_ps (1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f);
    const __m256 signsAcross = _mm256_setr_ps (1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
    __m256 written8 = _mm256_setzero_ps();

    for (int j = 0; j < n; ++j)
    {
        // The oscillators and gliding lengths, then the fractional reads.
        const __m256 c = cosine;
        // Rotates each oscillator by its step angle (a complex multiply), keeping cosine and sine
        // on the unit circle.
        cosine = _mm256_sub_ps (_mm256_mul_ps (c, stepCos), _mm256_mul_ps (sine, stepSin));
        sine = _mm256_add_ps (_mm256_mul_ps (c, stepSin), _mm256_mul_ps (sine, stepCos));
        length = _mm256_add_ps (length, glide);

        // Adding the line size keeps q positive, so truncation floors. fdnWrite 10, mask 4095,
        // length 1000.25, no modulation: q = 3105.75, reading 0.25 of line[3105] and 0.75 of
        // line[3106].
        const __m256 base = _mm256_set1_ps ((float) (fdnWrite + fdnMask + 1));
        const __m256 q = _mm256_sub_ps (base, _mm256_add_ps (length, _mm256_mul_ps (modulation, sine)));
        const __m256i whole = _mm256_cvttps_epi32 (q);
        const __m256 fraction = _mm256_sub_ps (q, _mm256_cvtepi32_ps (whole));
        const __m256i at = _mm256_add_epi32 (lineOffset, _mm256_and_si256 (whole, mask));
        const __m256i next = _mm256_add_epi32 (lineOffset, _mm256_and_si256 (_mm256_add_epi32 (whole, oneSample), mask));
        const __m256 a = _mm256_i32gather_ps (memory.data(), at, 4);
        const __m256 b = _mm256_i32gather_ps (memory.data(), next, 4);
        const __m256 taps = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), fraction));

        // Hadamard butterflies: within each half, then across the halves.
        __m256 v = taps;
        // Lanes become v0+v1, v0−v1, v2+v3, v2−v3 in each half.
        v = _mm256_add_ps (_mm256_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)), _mm256_mul_ps (_mm256_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)), signs1));
        // Then v0+v2, v1+v3, v0−v2, v1−v3: a four-point Hadamard per half.
        v = _mm256_add_ps (_mm256_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 1, 0)), _mm256_mul_ps (_mm256_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 3, 2)), signs2));
        const __m256 firstHalves = _mm256_permute2f128_ps (v, v, 0x00), secondHalves = _mm256_permute2f128_ps (v, v, 0x11);
        const __m256 feedback = _mm256_mul_ps (_mm256_add_ps (firstHalves, _mm256_mul_ps (secondHalves, signsAcross)), scale);

        const __m256 input = join (_mm_set1_ps (front.diffused[0][j]), _mm_set1_ps (front.diffused[1][j]));
        // Per line, a one-pole shapes the feedback and a second low-pass at the crossover adds
        // `lowExtra` of the low band back.
        damp = _mm256_add_ps (_mm256_mul_ps (dampGains, feedback), _mm256_mul_ps (dampPoles, damp));
        low = _mm256_add_ps (low, _mm256_mul_ps (crossover, _mm256_sub_ps (feedback, low)));
        const __m256 written = _mm256_add_ps (_mm256_add_ps (damp, _mm256_mul_ps (lowExtras, low)), _mm256_mul_ps (inputGainSign, input));
        alignas (32) float w[numLines];
        _mm256_store_ps (w, written);
        // AVX2 has no scatter, so the eight writes go one by one at the shared write position.
        for (int k = 0; k < numLines; ++k)
            fdnLine[(size_t) k][fdnWrite] = w[k];
        written8 = _mm256_or_ps (written8, written);

        LineTaps out;
        // Each line's tap signed into each channel, split into halves so mixSample adds them in
        // the four-lane loop's order.
        split (_mm256_mul_ps (signL, taps), out.left);
        split (_mm256_mul_ps (signR, taps), out.right);
        mixSample (out, front.early[0][j], front.early[1][j], wet, left[j], right[j]);
    }

    // Only the values that changed in the loop go back into LineState; the steps, gains and signs
    // stay as loaded.
    split (cosine, lines.cosine);
    split (sine, lines.sine);
    split (length, lines.length);
    split (damp, lines.damp);
    split (low, lines.low);
    writtenBits = _mm_or_ps (writtenBits, _mm_or_ps (_mm256_castps256_ps128 (written8), _mm256_extractf128_ps (written8, 1)));
}

} // namespace sn
