/*
 * Runs a stereo chorus: each sample goes into its channel's 50 ms delay line and is read back at a
 * fractional delay swinging around 7 ms, the left by the sine and the right by the cosine of one
 * shared phase, then mixed over a dry share that falls as the mix rises. process uses fixed
 * controls, glide ramps mix and depth across the stretch and fades the intake in, and rest moves
 * the phase and write position on without touching audio. The write position, phase, `running` and
 * `lineSilent` carry between calls; switchOn clears the lines on a start unless noteSilence found
 * them all zero.
 */
#include "engine/stages/Chorus.h"

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
struct ChorusControls
{
    // `intake` scales what enters the lines, so a fading-in start writes quiet samples rather than
    // clearing and jumping.
    float mix, swing, dry, intake;
};

ChorusControls controlsFor (float mix, float depth, float sampleRate, float intake) noexcept
{
    // The swing is in samples: at 48 kHz and depth 0.5 it is 48000 × 0.0023 = 110.4. Mix 1 gives
    // dry 0.5 against wet 0.7.
    return { mix, sampleRate * (0.0008f + 0.003f * depth), 1.0f - 0.5f * mix, intake };
}
} // namespace

void Chorus::prepare (float sampleRate)
{
    // Both lines are sized alike, so the left line's mask serves both.
    mask = dsp::sizeDelayLine (lineL, 0.05f, sampleRate);
    dsp::sizeDelayLine (lineR, 0.05f, sampleRate);
    write = 0;
    phase = 0.0f;
    lineSilent = true;
    running = false;
    intake.prepare (0.02f, sampleRate);
    intake.snap (true);
}

void Chorus::switchOn (bool fadeIn) noexcept
{
    // Only a start from off clears the lines, so samples left from before the stage stopped never
    // replay; a fade-in snaps the intake out so that glide's intake.next can bring it in.
    if (! running)
    {
        if (! lineSilent)
        {
            std::fill (lineL.begin(), lineL.end(), 0.0f);
            std::fill (lineR.begin(), lineR.end(), 0.0f);
            lineSilent = true;
        }
        intake.snap (! fadeIn);
    }
    running = true;
}

template <typename ControlsAt>
void Chorus::run (float* left, float* right, int numSamples, float sampleRate, ControlsAt controlsAt) noexcept
{
    const float centre = 0.007f * sampleRate;

    for (int j = 0; j < numSamples; ++j)
    {
        const ChorusControls c = controlsAt (j);
        // The sample is written before the read, and the read goes back at least 7 ms less the
        // widest swing, so it never reads the slot it just wrote.
        const int32_t w = write;
        lineL[(size_t) w] = left[j] * c.intake;
        lineR[(size_t) w] = right[j] * c.intake;

        const float p = dsp::advancePhase (phase, increment);
        const float wetLeft = dsp::readDelay (lineL, mask, w, centre + c.swing * fast::sin (dsp::twoPi * p));
        const float wetRight = dsp::readDelay (lineR, mask, w, centre + c.swing * fast::cos (dsp::twoPi * p));
        write = (w + 1) & mask;

        left[j] = left[j] * c.dry + 0.7f * c.mix * wetLeft;
        right[j] = right[j] * c.dry + 0.7f * c.mix * wetRight;
    }
}

void Chorus::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    // Turning off drops `running`, so the next start goes through the clearing in switchOn.
    running = running && isOn (params);
    if (! isOn (params))
        return;

    switchOn (false);
    const float fs = params.sampleRate;
    const ChorusControls c = controlsFor (params.chMix, params.chDepth, fs, 1.0f);
    run (left, right, numSamples, fs, [c] (int) { return c; });
}

void Chorus::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    // With the controls still and the intake fully in, or the stage not yet running, glide is the
    // same as process.
    if (from.chMix == to.chMix && from.chDepth == to.chDepth && (intake.isIn() || ! running))
    {
        process (left, right, numSamples, to);
        return;
    }
    running = running && (isOn (from) || isOn (to));
    if (! (isOn (from) || isOn (to)))
        return;

    switchOn (true);
    const auto mix = Ramp::across (from.chMix, to.chMix, numSamples);
    const auto depth = Ramp::across (from.chDepth, to.chDepth, numSamples);
    const float fs = to.sampleRate;
    // The intake advances once per sample inside the controls, so it rises together with the
    // ramped mix and depth.
    run (left, right, numSamples, fs, [&] (int j) { return controlsFor (mix.at (j), depth.at (j), fs, intake.next (true)); });
}

void Chorus::noteSilence (bool inputStaysSilent, const EngineParams& params) noexcept
{
    // The flag is kept only while on, and is set only when the input stays silent and both lines
    // hold nothing but zeros, letting the next start skip the fill.
    if (isOn (params))
        lineSilent = inputStaysSilent && dsp::allZero (lineL.data(), lineL.size()) && dsp::allZero (lineR.data(), lineR.size());
}

void Chorus::rest (int numSamples, const EngineParams& params) noexcept
{
    running = running && isOn (params);
    if (! isOn (params))
        return;
    switchOn (false);
    for (int j = 0; j < numSamples; ++j)
        dsp::advancePhase (phase, increment);
    // The phase and write position move exactly as run would move them, so the modulation keeps
    // its timing across silent stretches.
    write = (write + numSamples) & mask;
}

} // namespace vl
