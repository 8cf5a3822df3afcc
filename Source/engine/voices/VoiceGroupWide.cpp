// The voices eight at a time, one per AVX2 lane, for processors that have it (this file alone is
// compiled for AVX2; the engine asks dsp::processorHasAvx2 before calling it). No fused
// multiply-add: each lane rounds exactly as the four-lane form does.
#include "engine/voices/VoiceGroup.h"

#include "engine/voices/VoiceLanes.h"

#include <immintrin.h>

namespace vl
{

namespace
{
// Maps the operations renderLanes expects onto 256-bit AVX2 registers, eight floats wide. The
// masks are plain __m256 values.
struct Avx2
{
    using V = __m256;
    static constexpr int lanes = 8;

    static V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static V zero() noexcept { return _mm256_setzero_ps(); }
    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm256_store_ps (p, x); }
    static V loadUnaligned (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void storeUnaligned (float* p, V x) noexcept { _mm256_storeu_ps (p, x); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    static V sqrt (V a) noexcept { return _mm256_sqrt_ps (a); }
    static V max (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    // This ordered comparison is false when either side is NaN, so such a lane counts as not
    // thumping.
    static V greater (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // blendv takes the second operand where the mask's sign bit is set, hence ifFalse comes first.
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm256_blendv_ps (ifFalse, ifTrue, mask); }
    // The mask's eight sign bits become an integer that is nonzero if any lane is set.
    static bool any (V mask) noexcept { return _mm256_movemask_ps (mask) != 0; }

    static V column (const float (*rows)[Voice::chunkSize], int i) noexcept
    {
        // Reads all eight rows, so the noise buffers must hold eight rows even for fewer voices.
        return _mm256_setr_ps (rows[0][i], rows[1][i], rows[2][i], rows[3][i], rows[4][i], rows[5][i], rows[6][i], rows[7][i]);
    }

    // 8 x 8: pairs, then quadruples within each 128-bit half, then the halves.
    static void transpose (V (&r)[lanes]) noexcept
    {
        // Interleaves rows two by two within each 128-bit half: t0 holds r0[0], r1[0], r0[1],
        // r1[1] in its low half, and the same for elements 4 and 5 in its high half.
        const V t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        // Selector (1,0,1,0) takes the low pair from each source and (3,2,3,2) the high pair,
        // giving four-element columns inside each half.
        const V u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)), u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const V u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)), u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
        const V u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0)), u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
        const V u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0)), u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
        // Selector 0x20 joins the low 128-bit halves of the two sources, so r[0] becomes element 0
        // of all eight rows in order. Selector 0x31 joins the high halves, giving elements 4 to 7.
        r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
    }
};
} // namespace

void renderWideVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                           int numSamples, const GroupFade* fade) noexcept
{
    // count must not exceed 8. Callers reach this only after checking dsp::processorHasAvx2.
    lanes_detail::renderLanes<Avx2> (voices, controls, count, left, right, numSamples, fade);
}

} // namespace vl
