// The voices four at a time, one per lane of simd::Float4: SSE2 on x86-64 (every such processor
// runs it), NEON on 64-bit ARM, plain floats elsewhere.
#include "engine/voices/VoiceGroup.h"

#include "engine/dsp/simd/Float4.h"
#include "engine/voices/VoiceLanes.h"

namespace vl
{

namespace
{
// Maps the operation set renderLanes expects onto simd::Float4, four lanes wide, each member
// forwarding to the simd function of the same name.
struct FourLanes
{
    using V = simd::Float4;
    static constexpr int lanes = 4;

    static V set1 (float x) noexcept { return simd::set1 (x); }
    static V zero() noexcept { return simd::zero(); }
    static V load (const float* p) noexcept { return simd::load (p); }
    static void store (float* p, V x) noexcept { simd::store (p, x); }
    static V loadUnaligned (const float* p) noexcept { return simd::loadUnaligned (p); }
    static void storeUnaligned (float* p, V x) noexcept { simd::storeUnaligned (p, x); }
    static V add (V a, V b) noexcept { return simd::add (a, b); }
    static V sub (V a, V b) noexcept { return simd::sub (a, b); }
    static V mul (V a, V b) noexcept { return simd::mul (a, b); }
    static V div (V a, V b) noexcept { return simd::div (a, b); }
    static V sqrt (V a) noexcept { return simd::sqrt (a); }
    static V max (V a, V b) noexcept { return simd::max (a, b); }
    static simd::Mask4 greater (V a, V b) noexcept { return simd::greater (a, b); }
    static V select (simd::Mask4 mask, V ifTrue, V ifFalse) noexcept { return simd::select (mask, ifTrue, ifFalse); }
    static bool any (simd::Mask4 mask) noexcept { return simd::any (mask); }

    // Gathers sample i of four per-voice noise rows into one vector, lane k from row k. All four
    // rows are read even when fewer voices are present.
    static V column (const float (*rows)[Voice::chunkSize], int i) noexcept
    {
        return simd::setr (rows[0][i], rows[1][i], rows[2][i], rows[3][i]);
    }

    // After runLanes collects four samples of every lane, this leaves one vector per voice holding
    // its four consecutive samples, ready to scale by that voice's gains.
    static void transpose (V (&rows)[lanes]) noexcept { simd::transpose (rows); }
};
} // namespace

void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples, const GroupFade* fade) noexcept
{
    // count must not exceed 4. A null fade renders plain voices.
    lanes_detail::renderLanes<FourLanes> (voices, controls, count, left, right, numSamples, fade);
}

} // namespace vl
