// The voices four at a time, one per SSE2 lane: the baseline every x86-64 processor runs.
#include "engine/voices/VoiceGroup.h"

#include "engine/voices/VoiceLanes.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace vl
{

namespace
{
struct Sse2
{
    using V = __m128;
    static constexpr int lanes = 4;

    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V zero() noexcept { return _mm_setzero_ps(); }
    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm_store_ps (p, x); }
    static V loadUnaligned (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void storeUnaligned (float* p, V x) noexcept { _mm_storeu_ps (p, x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }
    static V sqrt (V a) noexcept { return _mm_sqrt_ps (a); }
    static V max (V a, V b) noexcept { return _mm_max_ps (a, b); }
    static V greater (V a, V b) noexcept { return _mm_cmpgt_ps (a, b); }
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse)); }
    static bool any (V mask) noexcept { return _mm_movemask_ps (mask) != 0; }

    static V column (const float (*rows)[Voice::chunkSize], int i) noexcept
    {
        return _mm_set_ps (rows[3][i], rows[2][i], rows[1][i], rows[0][i]);
    }

    static void transpose (V (&rows)[lanes]) noexcept { _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]); }
};
} // namespace

void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples, const GroupFade* fade) noexcept
{
    lanes_detail::renderLanes<Sse2> (voices, controls, count, left, right, numSamples, fade);
}

} // namespace vl
