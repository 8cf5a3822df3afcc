#include "engine/stages/Tape.h"

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr float wowHz = 0.5f;
constexpr float flutterHz = 6.5f;
constexpr float baseDelaySeconds = 0.012f;
constexpr float hissLevel = 0.006f;

// The line reaches back 12 ms plus the wobble's swing: its output is the signal's only after that.
constexpr float warmupSeconds = 0.016f;

// One sample's settings. A steady stretch's are the same at every sample, with both fades at
// their ends, and take the plain path; a gliding stretch's weigh the fades in.
struct TapeControls
{
    float wow, satGain, hiss;
    bool saturating, hissing;
    float satWeight, outputWeight;
};

struct SteadyTape
{
    static constexpr bool gliding = false;
    TapeControls c;
    TapeControls operator() (int) const noexcept { return c; }
};

// The settings move along their ramps; the crossing waits for the line to fill, then moves.
struct GlidingTape
{
    static constexpr bool gliding = true;
    vl::Tape& tape;
    Ramp wow, hiss, satGain;
    bool hissing;

    TapeControls operator() (int j) noexcept
    {
        float outputWeight = tape.output.weight;
        if (tape.warmupLeft > 0)
            --tape.warmupLeft;
        else
            outputWeight = tape.output.next (tape.on);
        const float satWeight = tape.saturation.next (tape.saturating);
        return { wow.at (j), satGain.at (j), hiss.at (j), satWeight > 0.0f, hissing, satWeight, outputWeight };
    }
};
} // namespace

void Tape::prepare (float sampleRate)
{
    mask = dsp::sizeDelayLine (lineL, 0.06f, sampleRate);
    dsp::sizeDelayLine (lineR, 0.06f, sampleRate);
    write = 0;
    wowPhase = flutterPhase = drift = 0.0f;
    hissLp = 0.0f;
    ageL = ageR = 0.0f;
    rng = 0xBEEF;
    running = false;
    output.prepare (0.005f, sampleRate);
    saturation.prepare (0.02f, sampleRate);
    warmupLength = (int32_t) std::ceil (warmupSeconds * sampleRate);
    warmupLeft = 0;
}

void Tape::refresh (const EngineParams& params) noexcept
{
    on = params.wow > stageThreshold || params.age > stageThreshold || params.hiss > stageThreshold
         || params.tapeSat > stageThreshold;
    saturating = params.tapeSat > stageThreshold;
    satGain = 1.0f + 3.0f * params.tapeSat;
    // The corner falls from 20 kHz to 3.5 kHz as the tape ages.
    ageCoef = dsp::onePoleCoef (20000.0f - 16500.0f * params.age, params.sampleRate);
}

bool Tape::isFading() const noexcept
{
    return running && (warmupLeft > 0 || output.weight != (on ? 1.0f : 0.0f) || saturation.weight != (saturating ? 1.0f : 0.0f));
}

// Starts from empty lines and a quiet low-pass, so nothing of what the tape held before plays.
void Tape::switchOn (bool crossIn) noexcept
{
    if (! running)
    {
        std::fill (lineL.begin(), lineL.end(), 0.0f);
        std::fill (lineR.begin(), lineR.end(), 0.0f);
        ageL = ageR = 0.0f;
        output.snap (! crossIn);
        saturation.snap (saturating);
        warmupLeft = crossIn ? warmupLength : 0;
    }
    running = true;
}

template <typename ControlsAt>
void Tape::run (float* left, float* right, int numSamples, float fs, ControlsAt controlsAt) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        const TapeControls c = controlsAt (j);
        const float inLeft = left[j], inRight = right[j];
        const int32_t k = write;

        lineL[(size_t) k] = inLeft;
        lineR[(size_t) k] = inRight;

        dsp::advancePhase (wowPhase, wowHz / fs);
        dsp::advancePhase (flutterPhase, flutterHz / fs);

        // Smoothed noise, corner about 0.32 Hz: the machine's speed wanders a little.
        drift += (drawNoise (rng) - drift) * 2.0f / fs;

        const float wobble = 0.0028f * fast::sin (dsp::twoPi * wowPhase) + 0.012f * drift + 0.00012f * fast::sin (dsp::twoPi * flutterPhase);
        const float delay = baseDelaySeconds * fs + fs * c.wow * wobble;
        float outLeft = dsp::readDelay (lineL, mask, k, delay);
        float outRight = dsp::readDelay (lineR, mask, k, delay);
        write = (k + 1) & mask;

        if (c.saturating)
        {
            const float satLeft = fast::tanh (c.satGain * outLeft) / c.satGain;
            const float satRight = fast::tanh (c.satGain * outRight) / c.satGain;
            if constexpr (ControlsAt::gliding)
            {
                outLeft += c.satWeight * (satLeft - outLeft);
                outRight += c.satWeight * (satRight - outRight);
            }
            else
            {
                outLeft = satLeft;
                outRight = satRight;
            }
        }

        ageL += ageCoef * (outLeft - ageL);
        ageR += ageCoef * (outRight - ageR);
        outLeft = ageL;
        outRight = ageR;

        if (c.hissing)
        {
            const float level = c.hiss * hissLevel;
            hissLp += (drawNoise (rng) - hissLp) * 0.5f;
            outLeft += level * hissLp;
            outRight += level * (0.5f * drawNoise (rng) + 0.5f * hissLp);
        }

        if constexpr (ControlsAt::gliding)
        {
            outLeft = inLeft + c.outputWeight * (outLeft - inLeft);
            outRight = inRight + c.outputWeight * (outRight - inRight);
        }
        left[j] = outLeft;
        right[j] = outRight;
    }
}

void Tape::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    running = running && on;
    if (! on)
        return;

    switchOn (false);
    const TapeControls c { params.wow, satGain, params.hiss, saturating, params.hiss > stageThreshold, 1.0f, 1.0f };
    run (left, right, numSamples, params.sampleRate, SteadyTape { c });
}

void Tape::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    if (! isFading() && running == on && from.wow == to.wow && from.hiss == to.hiss && from.tapeSat == to.tapeSat)
    {
        process (left, right, numSamples, to);
        return;
    }
    if (on)
        switchOn (true);
    if (! running)
        return;

    const float fromSatGain = 1.0f + 3.0f * from.tapeSat;
    const bool hissing = from.hiss > stageThreshold || to.hiss > stageThreshold;
    run (left, right, numSamples, to.sampleRate,
         GlidingTape { *this, Ramp::across (from.wow, to.wow, numSamples), Ramp::across (from.hiss, to.hiss, numSamples),
                       Ramp::across (fromSatGain, satGain, numSamples), hissing });

    // Crossed out: frozen from here on, and cleared when it comes on again.
    if (! on && output.isOut())
        running = false;
}

} // namespace vl
