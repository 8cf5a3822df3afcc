/*
 * Renders one chunk of up to four voices at once with SSE, one voice per lane. Each voice's
 * envelopes, decays, complex phasors, velocity gain and chunk controls are copied into aligned
 * lane arrays, and its hammer and release noise is rendered ahead. The sample loop then runs on
 * registers and mixes each lane into left/right with that voice's pan gains. At the end the
 * envelopes, phasors and thump amplitude go back into the voices; the decays, steps and controls
 * are not written back.
 */
#include "engine/VoiceGroup.h"

#include <emmintrin.h>

#include <array>

namespace vl
{

namespace
{
// One lane per float of an __m128. `count` may not exceed this, and `numSamples` may not exceed
// Voice::chunkSize, since the per-lane arrays are sized by both.
constexpr int lanes = 4;
// A lane's thump runs only while its amplitude is above this.
constexpr float audibleFloor = 0.00001f;

// The 16-byte alignment is required: _mm_load_ps and _mm_store_ps need aligned addresses.
struct Lanes
{
    alignas (16) std::array<float, lanes> v {};
    __m128 load() const noexcept { return _mm_load_ps (v.data()); }
    void store (__m128 x) noexcept { _mm_store_ps (v.data(), x); }
};

// Complex multiplication p *= step, written as Voice's rotate is.
inline void rotate (__m128& re, __m128& im, __m128 stepRe, __m128 stepIm) noexcept
{
    // Both parts come from the old re and im before either is assigned. Example: p = (0, 1), step
    // = (0, 1) gives re = 0·0 − 1·1 = −1 and im = 0·1 + 1·0 = 0, a quarter turn.
    const __m128 newRe = _mm_sub_ps (_mm_mul_ps (re, stepRe), _mm_mul_ps (im, stepIm));
    const __m128 newIm = _mm_add_ps (_mm_mul_ps (re, stepIm), _mm_mul_ps (im, stepRe));
    re = newRe;
    im = newIm;
}

// Masks come from _mm_cmpgt_ps, so each lane is all ones or all zeros and the bitwise blend picks
// one whole float.
inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}
} // namespace

void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples) noexcept
{
    // Per lane, gathered from the voices; empty lanes stay at zero and add nothing.
    Lanes envFund, envBar, envBell, decayFund, decayBar, decayBell;
    Lanes aRe, aIm, aStepRe, aStepIm, bRe, bIm, bStepRe, bStepIm, cRe, cIm, cStepRe, cStepIm, dRe, dIm, dStepRe, dStepIm;
    Lanes velGain, drive, offset, scale, bias, gate, thumpAmp;
    // Zeroed, so lanes past `count` add no noise.
    alignas (16) float hammer[lanes][Voice::chunkSize] {};
    alignas (16) float releaseNoise[lanes][Voice::chunkSize] {};
    float gainLeft[lanes] {}, gainRight[lanes] {};

    for (int k = 0; k < count; ++k)
    {
        const auto& v = *voices[k];
        const auto& c = controls[k];
        const auto kk = (size_t) k;
        envFund.v[kk] = v.envFund;
        envBar.v[kk] = v.envBar;
        envBell.v[kk] = v.envBell;
        // The chunk's release multiplier is folded into the per-sample decay once, here.
        decayFund.v[kk] = v.decayFund * c.releaseMul;
        decayBar.v[kk] = v.decayBar * c.releaseMul;
        decayBell.v[kk] = v.decayBell * c.releaseMul;
        aRe.v[kk] = v.phasorA.re, aIm.v[kk] = v.phasorA.im, aStepRe.v[kk] = v.stepA.re, aStepIm.v[kk] = v.stepA.im;
        bRe.v[kk] = v.phasorB.re, bIm.v[kk] = v.phasorB.im, bStepRe.v[kk] = v.stepB.re, bStepIm.v[kk] = v.stepB.im;
        cRe.v[kk] = v.phasorC.re, cIm.v[kk] = v.phasorC.im, cStepRe.v[kk] = v.stepC.re, cStepIm.v[kk] = v.stepC.im;
        dRe.v[kk] = v.phasorD.re, dIm.v[kk] = v.phasorD.im, dStepRe.v[kk] = v.stepD.re, dStepIm.v[kk] = v.stepD.im;
        velGain.v[kk] = v.velGain;
        drive.v[kk] = c.pickupDrive;
        offset.v[kk] = c.pickupOffset;
        scale.v[kk] = c.pickupScale;
        bias.v[kk] = c.pickupBias;
        gate.v[kk] = c.bellGate;
        thumpAmp.v[kk] = v.thumpAmp;
        gainLeft[k] = c.gainLeft;
        gainRight[k] = c.gainRight;
        voices[k]->renderNoise (hammer[k], releaseNoise[k], numSamples);
    }

    __m128 eF = envFund.load(), eB = envBar.load(), eC = envBell.load();
    const __m128 dF = decayFund.load(), dB = decayBar.load(), dC = decayBell.load();
    __m128 pAr = aRe.load(), pAi = aIm.load(), pBr = bRe.load(), pBi = bIm.load();
    __m128 pCr = cRe.load(), pCi = cIm.load(), pDr = dRe.load(), pDi = dIm.load();
    const __m128 sAr = aStepRe.load(), sAi = aStepIm.load(), sBr = bStepRe.load(), sBi = bStepIm.load();
    const __m128 sCr = cStepRe.load(), sCi = cStepIm.load(), sDr = dStepRe.load(), sDi = dStepIm.load();
    const __m128 vel = velGain.load(), P = drive.load(), Q = offset.load(), S = scale.load(), B = bias.load(), g = gate.load();
    __m128 thump = thumpAmp.load();
    const __m128 one = _mm_set1_ps (1.0f), floor = _mm_set1_ps (audibleFloor), thumpDecay = _mm_set1_ps (0.9985f);

    for (int i = 0; i < numSamples; ++i)
    {
        // The decay comes before the envelope is used, so the first sample already carries one
        // decay step.
        eF = _mm_mul_ps (eF, dF);
        eB = _mm_mul_ps (eB, dB);
        eC = _mm_mul_ps (eC, dC);
        rotate (pAr, pAi, sAr, sAi);
        rotate (pBr, pBi, sBr, sBi);

        // The fundamental and bar partials feed a soft clip: y = scale·(u/√(1+u²) − bias), with u
        // = drive·x + offset. For u = 1 the clip gives 1/√2 ≈ 0.707, and it stays inside (−1, 1)
        // for any u.
        const __m128 x = _mm_mul_ps (vel, _mm_add_ps (_mm_mul_ps (eF, pAi), _mm_mul_ps (eB, pBi)));
        const __m128 u = _mm_add_ps (_mm_mul_ps (P, x), Q);
        __m128 y = _mm_mul_ps (S, _mm_sub_ps (_mm_div_ps (u, _mm_sqrt_ps (_mm_add_ps (one, _mm_mul_ps (u, u)))), B));

        rotate (pCr, pCi, sCr, sCi);
        // The gated bell partial is added after the clip, so it is not saturated.
        y = _mm_add_ps (y, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (g, eC), vel), pCi));
        // _mm_set_ps takes its arguments from the highest lane down, so hammer[0] lands in lane 0.
        y = _mm_add_ps (y, _mm_set_ps (hammer[3][i], hammer[2][i], hammer[1][i], hammer[0][i]));

        // The thump runs in a lane only while it is audible there.
        const __m128 thumping = _mm_cmpgt_ps (thump, floor);
        // The rotation works on copies and is kept only where the thump runs. A lane below the
        // floor keeps its phasor D and amplitude as they were, while the others decay by 0.9985
        // each sample.
        __m128 rotRe = pDr, rotIm = pDi;
        rotate (rotRe, rotIm, sDr, sDi);
        pDr = select (thumping, rotRe, pDr);
        pDi = select (thumping, rotIm, pDi);
        y = select (thumping, _mm_add_ps (y, _mm_mul_ps (thump, pDi)), y);
        thump = select (thumping, _mm_mul_ps (thump, thumpDecay), thump);

        y = _mm_add_ps (y, _mm_set_ps (releaseNoise[3][i], releaseNoise[2][i], releaseNoise[1][i], releaseNoise[0][i]));

        alignas (16) float out[lanes];
        _mm_store_ps (out, y);
        for (int k = 0; k < count; ++k) // voice order, as the voices add one after another
        {
            left[i] += out[k] * gainLeft[k];
            right[i] += out[k] * gainRight[k];
        }
    }

    // Only the state that changed during the loop goes back to the voices.
    envFund.store (eF), envBar.store (eB), envBell.store (eC);
    aRe.store (pAr), aIm.store (pAi), bRe.store (pBr), bIm.store (pBi);
    cRe.store (pCr), cIm.store (pCi), dRe.store (pDr), dIm.store (pDi);
    thumpAmp.store (thump);
    // Only the first `count` lanes belong to voices; the others are dropped.
    for (int k = 0; k < count; ++k)
    {
        auto& v = *voices[k];
        const auto kk = (size_t) k;
        v.envFund = envFund.v[kk], v.envBar = envBar.v[kk], v.envBell = envBell.v[kk];
        v.phasorA = { aRe.v[kk], aIm.v[kk] }, v.phasorB = { bRe.v[kk], bIm.v[kk] };
        v.phasorC = { cRe.v[kk], cIm.v[kk] }, v.phasorD = { dRe.v[kk], dIm.v[kk] };
        v.thumpAmp = thumpAmp.v[kk];
    }
}

} // namespace vl
