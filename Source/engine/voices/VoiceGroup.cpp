#include "engine/voices/VoiceGroup.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>

namespace vl
{

namespace
{
constexpr int lanes = 4;
constexpr float audibleFloor = 0.00001f;

struct Lanes
{
    alignas (16) std::array<float, lanes> v {};
    __m128 load() const noexcept { return _mm_load_ps (v.data()); }
    void store (__m128 x) noexcept { _mm_store_ps (v.data(), x); }
};

// Complex multiplication p *= step, written as Voice's rotate is.
inline void rotate (__m128& re, __m128& im, __m128 stepRe, __m128 stepIm) noexcept
{
    const __m128 newRe = _mm_sub_ps (_mm_mul_ps (re, stepRe), _mm_mul_ps (im, stepIm));
    const __m128 newIm = _mm_add_ps (_mm_mul_ps (re, stepIm), _mm_mul_ps (im, stepRe));
    re = newRe;
    im = newIm;
}

inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

// The lanes' running values and chunk constants, kept in registers through the sample loop.
struct LaneState
{
    __m128 eF, eB, eC, dF, dB, dC;
    __m128 pAr, pAi, pBr, pBi, pCr, pCi, pDr, pDi;
    __m128 sAr, sAi, sBr, sBi, sCr, sCi, sDr, sDi;
    __m128 vel, P, Q, S, B, g, thump;
    __m128 fadeLeft, fadeLength; // fade slots only
};

struct Output
{
    const float (*hammer)[Voice::chunkSize];
    const float (*releaseNoise)[Voice::chunkSize];
    const float* gainLeft;
    const float* gainRight;
    int count;
    float* left;
    float* right;
};

// One sample of every lane: Voice's formulas, operation for operation.
template <bool withNoise, bool withThump>
inline __m128 laneSample (LaneState& s, const Output& o, int i) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    s.eF = _mm_mul_ps (s.eF, s.dF);
    s.eB = _mm_mul_ps (s.eB, s.dB);
    s.eC = _mm_mul_ps (s.eC, s.dC);
    rotate (s.pAr, s.pAi, s.sAr, s.sAi);
    rotate (s.pBr, s.pBi, s.sBr, s.sBi);

    const __m128 x = _mm_mul_ps (s.vel, _mm_add_ps (_mm_mul_ps (s.eF, s.pAi), _mm_mul_ps (s.eB, s.pBi)));
    const __m128 u = _mm_add_ps (_mm_mul_ps (s.P, x), s.Q);
    __m128 y = _mm_mul_ps (s.S, _mm_sub_ps (_mm_div_ps (u, _mm_sqrt_ps (_mm_add_ps (one, _mm_mul_ps (u, u)))), s.B));

    rotate (s.pCr, s.pCi, s.sCr, s.sCi);
    y = _mm_add_ps (y, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (s.g, s.eC), s.vel), s.pCi));
    if constexpr (withNoise)
        y = _mm_add_ps (y, _mm_set_ps (o.hammer[3][i], o.hammer[2][i], o.hammer[1][i], o.hammer[0][i]));

    if constexpr (withThump)
    {
        // The thump runs in a lane only while it is audible there.
        const __m128 thumping = _mm_cmpgt_ps (s.thump, _mm_set1_ps (audibleFloor));
        __m128 rotRe = s.pDr, rotIm = s.pDi;
        rotate (rotRe, rotIm, s.sDr, s.sDi);
        s.pDr = select (thumping, rotRe, s.pDr);
        s.pDi = select (thumping, rotIm, s.pDi);
        y = select (thumping, _mm_add_ps (y, _mm_mul_ps (s.thump, s.pDi)), y);
        s.thump = select (thumping, _mm_mul_ps (s.thump, _mm_set1_ps (0.9985f)), s.thump);
    }

    if constexpr (withNoise)
        y = _mm_add_ps (y, _mm_set_ps (o.releaseNoise[3][i], o.releaseNoise[2][i], o.releaseNoise[1][i], o.releaseNoise[0][i]));
    return y;
}

// What a lane adds to the output: its sample, and in a fade slot that sample scaled by the fade.
template <bool withNoise, bool withThump, bool withFade>
inline __m128 laneOutput (LaneState& s, const Output& o, int i) noexcept
{
    const __m128 y = laneSample<withNoise, withThump> (s, o, i);
    if constexpr (! withFade)
        return y;

    // Counts are whole numbers far below 2^24, exact in floats; a finished lane stays at 0.
    s.fadeLeft = _mm_max_ps (_mm_sub_ps (s.fadeLeft, _mm_set1_ps (1.0f)), _mm_setzero_ps());
    return _mm_mul_ps (y, _mm_div_ps (s.fadeLeft, s.fadeLength));
}

template <bool withNoise, bool withThump, bool withFade>
void runLanes (LaneState& s, const Output& o, int numSamples) noexcept
{
    int i = 0;

    // Four samples at a time: transposed, each voice's four samples are added to the output in
    // one operation per voice, still voice after voice as the voices add one after another.
    for (; i + 4 <= numSamples; i += 4)
    {
        __m128 y0 = laneOutput<withNoise, withThump, withFade> (s, o, i);
        __m128 y1 = laneOutput<withNoise, withThump, withFade> (s, o, i + 1);
        __m128 y2 = laneOutput<withNoise, withThump, withFade> (s, o, i + 2);
        __m128 y3 = laneOutput<withNoise, withThump, withFade> (s, o, i + 3);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        const __m128 voice[lanes] = { y0, y1, y2, y3 };

        __m128 l = _mm_loadu_ps (o.left + i), r = _mm_loadu_ps (o.right + i);
        for (int k = 0; k < o.count; ++k)
        {
            l = _mm_add_ps (l, _mm_mul_ps (voice[k], _mm_set1_ps (o.gainLeft[k])));
            r = _mm_add_ps (r, _mm_mul_ps (voice[k], _mm_set1_ps (o.gainRight[k])));
        }
        _mm_storeu_ps (o.left + i, l);
        _mm_storeu_ps (o.right + i, r);
    }

    for (; i < numSamples; ++i)
    {
        alignas (16) float out[lanes];
        _mm_store_ps (out, laneOutput<withNoise, withThump, withFade> (s, o, i));
        for (int k = 0; k < o.count; ++k)
        {
            o.left[i] += out[k] * o.gainLeft[k];
            o.right[i] += out[k] * o.gainRight[k];
        }
    }
}
// The sample loop compiled without the parts that this chunk does not need.
void runVariant (bool noisy, bool thumping, bool fading, LaneState& s, const Output& o, int numSamples) noexcept
{
    using Run = void (*) (LaneState&, const Output&, int) noexcept;
    static constexpr Run variants[2][2][2] = {
        { { runLanes<false, false, false>, runLanes<false, false, true> },
          { runLanes<false, true, false>, runLanes<false, true, true> } },
        { { runLanes<true, false, false>, runLanes<true, false, true> },
          { runLanes<true, true, false>, runLanes<true, true, true> } },
    };
    variants[noisy][thumping][fading] (s, o, numSamples);
}
} // namespace

void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples, const GroupFade* fade) noexcept
{
    // Per lane, gathered from the voices; empty lanes stay at zero and add nothing.
    Lanes envFund, envBar, envBell, decayFund, decayBar, decayBell;
    Lanes aRe, aIm, aStepRe, aStepIm, bRe, bIm, bStepRe, bStepIm, cRe, cIm, cStepRe, cStepIm, dRe, dIm, dStepRe, dStepIm;
    Lanes velGain, drive, offset, scale, bias, gate, thumpAmp;
    // Filled only when some lane has noise this chunk; silent lanes are zeroed then.
    alignas (16) float hammer[lanes][Voice::chunkSize];
    alignas (16) float releaseNoise[lanes][Voice::chunkSize];
    bool laneNoisy[lanes] {};
    float gainLeft[lanes] {}, gainRight[lanes] {};
    bool noisy = false;

    for (int k = 0; k < count; ++k)
    {
        const auto& v = *voices[k];
        const auto& c = controls[k];
        const auto kk = (size_t) k;
        envFund.v[kk] = v.envFund;
        envBar.v[kk] = v.envBar;
        envBell.v[kk] = v.envBell;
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
        laneNoisy[k] = voices[k]->renderNoise (hammer[k], releaseNoise[k], numSamples);
        noisy |= laneNoisy[k];
    }

    LaneState lane;
    lane.eF = envFund.load(), lane.eB = envBar.load(), lane.eC = envBell.load();
    lane.dF = decayFund.load(), lane.dB = decayBar.load(), lane.dC = decayBell.load();
    lane.pAr = aRe.load(), lane.pAi = aIm.load(), lane.pBr = bRe.load(), lane.pBi = bIm.load();
    lane.pCr = cRe.load(), lane.pCi = cIm.load(), lane.pDr = dRe.load(), lane.pDi = dIm.load();
    lane.sAr = aStepRe.load(), lane.sAi = aStepIm.load(), lane.sBr = bStepRe.load(), lane.sBi = bStepIm.load();
    lane.sCr = cStepRe.load(), lane.sCi = cStepIm.load(), lane.sDr = dStepRe.load(), lane.sDi = dStepIm.load();
    lane.vel = velGain.load(), lane.P = drive.load(), lane.Q = offset.load(), lane.S = scale.load(), lane.B = bias.load();
    lane.g = gate.load();
    lane.thump = thumpAmp.load();
    lane.fadeLeft = _mm_setzero_ps();
    lane.fadeLength = _mm_set1_ps (1.0f);
    if (fade != nullptr)
    {
        Lanes samplesLeft;
        for (int k = 0; k < count; ++k)
            samplesLeft.v[(size_t) k] = (float) fade->samplesLeft[k];
        lane.fadeLeft = samplesLeft.load();
        lane.fadeLength = _mm_set1_ps ((float) fade->length);
    }

    // Noise that is silent all chunk long, and a thump below the floor in every lane (it then
    // stays there), would only add zeros and keep states still: those variants leave them out.
    const bool thumping = _mm_movemask_ps (_mm_cmpgt_ps (lane.thump, _mm_set1_ps (audibleFloor))) != 0;
    const Output output { hammer, releaseNoise, gainLeft, gainRight, count, left, right };
    if (noisy)
        for (int k = 0; k < lanes; ++k)
            if (! laneNoisy[k])
            {
                std::fill (hammer[k], hammer[k] + numSamples, 0.0f);
                std::fill (releaseNoise[k], releaseNoise[k] + numSamples, 0.0f);
            }
    runVariant (noisy, thumping, fade != nullptr, lane, output, numSamples);

    envFund.store (lane.eF), envBar.store (lane.eB), envBell.store (lane.eC);
    aRe.store (lane.pAr), aIm.store (lane.pAi), bRe.store (lane.pBr), bIm.store (lane.pBi);
    cRe.store (lane.pCr), cIm.store (lane.pCi), dRe.store (lane.pDr), dIm.store (lane.pDi);
    thumpAmp.store (lane.thump);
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
