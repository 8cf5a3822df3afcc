// The voices' sample loop, one voice per SIMD lane, written once for any register width. Each
// instruction set's file includes this with its own `Simd` (simd::Float4: four lanes, AVX2: eight) and
// instantiates renderLanes. Every lane does exactly the float operations of Voice's own sample
// loop, in the same order, and the lanes are added into the output in voice order, so both
// widths give the same result to the last bit.
//
// Simd provides: V, lanes, set1, zero, load, store, add, sub, mul, div, sqrt, max, greater,
// select, any, transpose (lanes x lanes in place) and column (lane k = rows[k][i]).
#pragma once

#include "engine/voices/Voice.h"
#include "engine/voices/VoiceGroup.h"

#include <algorithm>
#include <array>

namespace vl::lanes_detail
{

constexpr float audibleFloor = 0.00001f;

template <typename Simd>
struct LaneValues
{
    alignas (32) std::array<float, Simd::lanes> v {};
    typename Simd::V load() const noexcept { return Simd::load (v.data()); }
    void store (typename Simd::V x) noexcept { Simd::store (v.data(), x); }
};

// The lanes' running values and chunk constants, kept in registers through the sample loop.
template <typename Simd>
struct LaneState
{
    using V = typename Simd::V;
    V eF, eB, eC, dF, dB, dC;
    V pAr, pAi, pBr, pBi, pCr, pCi, pDr, pDi;
    V sAr, sAi, sBr, sBi, sCr, sCi, sDr, sDi;
    V vel, P, Q, S, B, g, thump;
    V fadeLeft, fadeLength; // fade slots only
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

// Complex multiplication p *= step, written as Voice's rotate is.
template <typename Simd, typename V>
inline void rotate (V& re, V& im, V stepRe, V stepIm) noexcept
{
    const V newRe = Simd::sub (Simd::mul (re, stepRe), Simd::mul (im, stepIm));
    const V newIm = Simd::add (Simd::mul (re, stepIm), Simd::mul (im, stepRe));
    re = newRe;
    im = newIm;
}

// One sample of every lane: Voice's formulas, operation for operation.
template <typename Simd, bool withNoise, bool withThump>
inline typename Simd::V laneSample (LaneState<Simd>& s, const Output& o, int i) noexcept
{
    using V = typename Simd::V;
    const V one = Simd::set1 (1.0f);
    s.eF = Simd::mul (s.eF, s.dF);
    s.eB = Simd::mul (s.eB, s.dB);
    s.eC = Simd::mul (s.eC, s.dC);
    rotate<Simd> (s.pAr, s.pAi, s.sAr, s.sAi);
    rotate<Simd> (s.pBr, s.pBi, s.sBr, s.sBi);

    const V x = Simd::mul (s.vel, Simd::add (Simd::mul (s.eF, s.pAi), Simd::mul (s.eB, s.pBi)));
    const V u = Simd::add (Simd::mul (s.P, x), s.Q);
    V y = Simd::mul (s.S, Simd::sub (Simd::div (u, Simd::sqrt (Simd::add (one, Simd::mul (u, u)))), s.B));

    rotate<Simd> (s.pCr, s.pCi, s.sCr, s.sCi);
    y = Simd::add (y, Simd::mul (Simd::mul (Simd::mul (s.g, s.eC), s.vel), s.pCi));
    if constexpr (withNoise)
        y = Simd::add (y, Simd::column (o.hammer, i));

    if constexpr (withThump)
    {
        // The thump runs in a lane only while it is audible there.
        const auto thumping = Simd::greater (s.thump, Simd::set1 (audibleFloor));
        V rotRe = s.pDr, rotIm = s.pDi;
        rotate<Simd> (rotRe, rotIm, s.sDr, s.sDi);
        s.pDr = Simd::select (thumping, rotRe, s.pDr);
        s.pDi = Simd::select (thumping, rotIm, s.pDi);
        y = Simd::select (thumping, Simd::add (y, Simd::mul (s.thump, s.pDi)), y);
        s.thump = Simd::select (thumping, Simd::mul (s.thump, Simd::set1 (0.9985f)), s.thump);
    }

    if constexpr (withNoise)
        y = Simd::add (y, Simd::column (o.releaseNoise, i));
    return y;
}

// What a lane adds to the output: its sample, and in a fade slot that sample scaled by the fade.
template <typename Simd, bool withNoise, bool withThump, bool withFade>
inline typename Simd::V laneOutput (LaneState<Simd>& s, const Output& o, int i) noexcept
{
    const auto y = laneSample<Simd, withNoise, withThump> (s, o, i);
    if constexpr (! withFade)
        return y;

    // Counts are whole numbers far below 2^24, exact in floats; a finished lane stays at 0.
    s.fadeLeft = Simd::max (Simd::sub (s.fadeLeft, Simd::set1 (1.0f)), Simd::zero());
    return Simd::mul (y, Simd::div (s.fadeLeft, s.fadeLength));
}

template <typename Simd, bool withNoise, bool withThump, bool withFade>
void runLanes (LaneState<Simd>& s, const Output& o, int numSamples) noexcept
{
    using V = typename Simd::V;
    constexpr int width = Simd::lanes;
    int i = 0;

    // As many samples at a time as there are lanes: transposed, each voice's samples are added
    // to the output in one operation per voice, still voice after voice.
    for (; i + width <= numSamples; i += width)
    {
        V voice[width];
        for (int j = 0; j < width; ++j)
            voice[j] = laneOutput<Simd, withNoise, withThump, withFade> (s, o, i + j);
        Simd::transpose (voice);

        V l = Simd::loadUnaligned (o.left + i), r = Simd::loadUnaligned (o.right + i);
        for (int k = 0; k < o.count; ++k)
        {
            l = Simd::add (l, Simd::mul (voice[k], Simd::set1 (o.gainLeft[k])));
            r = Simd::add (r, Simd::mul (voice[k], Simd::set1 (o.gainRight[k])));
        }
        Simd::storeUnaligned (o.left + i, l);
        Simd::storeUnaligned (o.right + i, r);
    }

    for (; i < numSamples; ++i)
    {
        alignas (32) float out[width];
        Simd::store (out, laneOutput<Simd, withNoise, withThump, withFade> (s, o, i));
        for (int k = 0; k < o.count; ++k)
        {
            o.left[i] += out[k] * o.gainLeft[k];
            o.right[i] += out[k] * o.gainRight[k];
        }
    }
}

// The sample loop compiled without the parts that this chunk does not need.
template <typename Simd>
void runVariant (bool noisy, bool thumping, bool fading, LaneState<Simd>& s, const Output& o, int numSamples) noexcept
{
    using Run = void (*) (LaneState<Simd>&, const Output&, int) noexcept;
    static constexpr Run variants[2][2][2] = {
        { { runLanes<Simd, false, false, false>, runLanes<Simd, false, false, true> },
          { runLanes<Simd, false, true, false>, runLanes<Simd, false, true, true> } },
        { { runLanes<Simd, true, false, false>, runLanes<Simd, true, false, true> },
          { runLanes<Simd, true, true, false>, runLanes<Simd, true, true, true> } },
    };
    variants[noisy][thumping][fading] (s, o, numSamples);
}

// Up to Simd::lanes voices: gathered into lanes, rendered, and their running values put back.
template <typename Simd>
void renderLanes (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right, int numSamples,
                  const GroupFade* fade) noexcept
{
    constexpr int width = Simd::lanes;
    using Values = LaneValues<Simd>;

    // Per lane, gathered from the voices; empty lanes stay at zero and add nothing.
    Values envFund, envBar, envBell, decayFund, decayBar, decayBell;
    Values aRe, aIm, aStepRe, aStepIm, bRe, bIm, bStepRe, bStepIm, cRe, cIm, cStepRe, cStepIm, dRe, dIm, dStepRe, dStepIm;
    Values velGain, drive, offset, scale, bias, gate, thumpAmp, samplesLeft;
    // Filled only when some lane has noise this chunk; silent lanes are zeroed then.
    alignas (32) float hammer[width][Voice::chunkSize];
    alignas (32) float releaseNoise[width][Voice::chunkSize];
    bool laneNoisy[width] {};
    float gainLeft[width] {}, gainRight[width] {};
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
        samplesLeft.v[kk] = fade != nullptr ? (float) fade->samplesLeft[k] : 0.0f;
        gainLeft[k] = c.gainLeft;
        gainRight[k] = c.gainRight;
        laneNoisy[k] = voices[k]->renderNoise (hammer[k], releaseNoise[k], numSamples);
        noisy |= laneNoisy[k];
    }

    LaneState<Simd> lane;
    lane.eF = envFund.load(), lane.eB = envBar.load(), lane.eC = envBell.load();
    lane.dF = decayFund.load(), lane.dB = decayBar.load(), lane.dC = decayBell.load();
    lane.pAr = aRe.load(), lane.pAi = aIm.load(), lane.pBr = bRe.load(), lane.pBi = bIm.load();
    lane.pCr = cRe.load(), lane.pCi = cIm.load(), lane.pDr = dRe.load(), lane.pDi = dIm.load();
    lane.sAr = aStepRe.load(), lane.sAi = aStepIm.load(), lane.sBr = bStepRe.load(), lane.sBi = bStepIm.load();
    lane.sCr = cStepRe.load(), lane.sCi = cStepIm.load(), lane.sDr = dStepRe.load(), lane.sDi = dStepIm.load();
    lane.vel = velGain.load(), lane.P = drive.load(), lane.Q = offset.load(), lane.S = scale.load(), lane.B = bias.load();
    lane.g = gate.load();
    lane.thump = thumpAmp.load();
    lane.fadeLeft = samplesLeft.load();
    lane.fadeLength = Simd::set1 (fade != nullptr ? (float) fade->length : 1.0f);

    // Noise that is silent all chunk long, and a thump below the floor in every lane (it then
    // stays there), would only add zeros and keep states still: those variants leave them out.
    const bool thumping = Simd::any (Simd::greater (lane.thump, Simd::set1 (audibleFloor)));
    const Output output { hammer, releaseNoise, gainLeft, gainRight, count, left, right };
    if (noisy)
        for (int k = 0; k < width; ++k)
            if (! laneNoisy[k])
            {
                std::fill (hammer[k], hammer[k] + numSamples, 0.0f);
                std::fill (releaseNoise[k], releaseNoise[k] + numSamples, 0.0f);
            }
    runVariant<Simd> (noisy, thumping, fade != nullptr, lane, output, numSamples);

    // Each phasor back to unit length: divided by sqrt(re^2 + im^2). (Empty lanes divide 0 by
    // 0; they are never stored.)
    const auto normalise = [] (auto& re, auto& im) {
        const auto length = Simd::sqrt (Simd::add (Simd::mul (re, re), Simd::mul (im, im)));
        re = Simd::div (re, length);
        im = Simd::div (im, length);
    };
    normalise (lane.pAr, lane.pAi);
    normalise (lane.pBr, lane.pBi);
    normalise (lane.pCr, lane.pCi);
    normalise (lane.pDr, lane.pDi);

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

} // namespace vl::lanes_detail
