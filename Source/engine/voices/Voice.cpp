/*
 * Holds the per-note work of one voice. prepare seeds the voice's generator and drift. start sets
 * the envelopes, decays, hammer burst and phasors from the key, velocity and parameters. release
 * sets how fast the envelopes fall once the key and pedal let go. Each chunk, updateForChunk turns
 * pitch, bend and drift into oscillator steps and pickup controls. The group loop then renders
 * with those controls and calls renderNoise for the noise. finishChunk must run last, freeing the
 * voice once its bar has died away.
 */
#include "engine/voices/Voice.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/Random.h"
#include "engine/voices/VoiceGroup.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
using dsp::twoPi;
// ln(1000): multiplying by exp(-ln1000 / N) for N samples leaves 1/1000 of the level, which is 60
// dB down.
constexpr float ln1000 = 6.9077554f;
constexpr float bellRatio = 6.267f; // second to first bending mode of a bar clamped at one end
constexpr float thumpHz = 90.0f;
// Release noise at or below this level counts as silent; the lane loop uses the same floor for the
// thump.
constexpr float audibleFloor = 0.00001f;

// The rotation by 2*pi*hz/fs radians, so a phasor multiplied by it each sample turns at hz; 440 Hz
// at 48000 Hz gives about 0.0576 rad per sample.
Phasor rotationFor (float hz, float sampleRate) noexcept
{
    const float w = twoPi * hz / sampleRate;
    return { std::cos (w), std::sin (w) };
}

} // namespace

// Seconds below 1 ms are raised to 1 ms, so zero or negative times never divide by zero. For
// example, 1 s at 48000 Hz gives about 0.999856 per sample, which reaches 0.001 after 48000
// samples.
float decayPerSample (float seconds, float sampleRate) noexcept
{
    return std::exp (-ln1000 / (sampleRate * std::max (seconds, 0.001f)));
}

void Voice::prepare (float newSampleRate, int index) noexcept
{
    sampleRate = newSampleRate;
    // The seed comes only from the index (0 gives 20899, 1 gives 21876), so every prepare replays
    // the same draws for that voice.
    rngState = (uint32_t) (20899 + 977 * index);
    driftPhase = drawUniform (rngState);
    driftRate = 0.13f + 0.1f * drawUniform (rngState);
    expression.prepare (sampleRate, chunkSize);
    active = false;
}

void Voice::start (int key, float velocity, const EngineParams& params, float keyTuningOffset) noexcept
{
    const float fs = sampleRate;
    const float v = std::min (velocity, 1.0f);

    sustained = false;
    active = true;
    held = true;
    note = key;
    tuningOffset = keyTuningOffset;

    // velCurve 0 gives v^2.2 and velCurve 1 gives v^0.8; with v = 0.5 and velCurve 0, velGain is
    // about 0.218.
    velGain = std::pow (v, 2.2f - 1.4f * params.velCurve);

    // Includes the tuning offset, so decay and bell follow the sounded pitch: key 28 gives 0, key
    // 100 gives 1, key 64 gives 0.5.
    const float keyPos = std::clamp (((float) key + tuningOffset - 28.0f) / 72.0f, 0.0f, 1.0f);
    // At keyPos 0.5, 0.5^0.8 is about 0.574, so the fundamental takes about 5.49 s times the decay
    // knob to fall 60 dB.
    const float fundSeconds = params.decay * (11.0f - 9.6f * std::pow (keyPos, 0.8f));
    const float bellSeconds = (0.7f - 0.58f * keyPos) * (0.6f + 0.4f * params.decay);
    decayFund = decayPerSample (fundSeconds, fs);
    // The tonebar partial dies 1.35 times more slowly than the fundamental.
    decayBar = decayPerSample (1.35f * fundSeconds, fs);
    decayBell = decayPerSample (bellSeconds, fs);

    envFund = 1.0f;
    envBar = 0.35f * params.tonebar;
    envBell = 0.5f * params.bell * (0.35f + 0.9f * v) * (0.5f + 0.8f * keyPos);

    // At 48000 Hz with v = 1 and hammer = 1, the burst is 72 samples; with v = 0 it is 288
    // samples.
    hammerLength = (int32_t) (fs * (0.006f - 0.0045f * v * params.hammer));
    hammerPos = 0;
    hammerAmp = velGain * (0.08f + 0.25f * params.hammer);
    hammerCoef = dsp::onePoleCoef (1200.0f + 4300.0f * params.hammer * (0.3f + 0.7f * v), fs);
    hammerLp1 = 0.0f;
    hammerLp2 = 0.0f;

    thumpAmp = 0.05f * velGain;
    releaseNoiseAmp = 0.0f;

    // A, C and D restart at (1, 0), so their sine parts start from zero. B gets a random phase, so
    // its beating differs from strike to strike.
    phasorA = {};
    phasorC = {};
    phasorD = {};

    const float barPhase = twoPi * drawUniform (rngState);
    phasorB = { std::cos (barPhase), std::sin (barPhase) };
    // A noise draw of -1 gives 0.6 cents and +1 gives 2.4 cents.
    detuneCents = 0.6f + 1.8f * (0.5f * drawNoise (rngState) + 0.5f);

    // Pan follows the key, not the tuned pitch: key 64 is centre, 28 is full left and 100 full
    // right, then scaled by spread.
    pan = std::clamp ((float) (key - 64) / 36.0f, -1.0f, 1.0f) * params.spread;
    expression.reset();

    advanceDrift();
}

void Voice::release (const EngineParams& params) noexcept
{
    // Leaves `held` alone. updateForChunk applies this factor only once held and sustained are
    // both false. It is never shorter than 20 ms.
    releaseFactor = decayPerSample (std::max (params.release, 0.02f), sampleRate);
    releaseNoiseAmp = 0.02f * velGain;
}

void Voice::advanceDrift() noexcept
{
    // A full chunk's step whatever the chunk's real length.
    driftPhase += driftRate * (float) chunkSize / sampleRate;
    if (driftPhase > 1.0f)
        driftPhase -= 1.0f;
}

ChunkControls Voice::updateForChunk (const EngineParams& params, float pitchBend) noexcept
{
    advanceDrift();
    expression.advance();

    // Pressure takes the bark from the knob's setting toward its full amount; none leaves it as set.
    const float bark = params.bark + (1.0f - params.bark) * expression.pressure.value;
    refreshDerived (params, bark);

    const float fs = sampleRate;
    // Peak drift is 0.06 semitones, which is 6 cents at drift 1.
    const float driftSemitones = 0.01f * 6.0f * params.drift * std::sin (twoPi * driftPhase);
    // A tuning offset and a per-note bend of 0 add nothing, so the sum rounds as it does without them.
    const float semitones = (float) note + tuningOffset + expression.bend.value + pitchBend * params.bendRange + driftSemitones - 69.0f;
    // Note 69 with nothing added gives 440 Hz; note 81 gives 880 Hz.
    const float f0 = 440.0f * std::exp2 (semitones / 12.0f);
    // Each oscillator is held below Nyquist: 21600 Hz at 48000 Hz.
    const float ceiling = 0.45f * fs;

    stepA = rotationFor (std::min (f0, ceiling), fs);
    stepB = rotationFor (std::min (f0 * derived.detuneRatio, ceiling), fs);
    stepC = rotationFor (std::min (bellRatio * f0, ceiling), fs);
    stepD = derived.thumpStep;

    ChunkControls c;
    // At 48000 Hz the bell is gated off once f0 reaches about 3217 Hz, where 6.267 * f0 meets 0.42
    // * fs.
    c.bellGate = bellRatio * f0 < 0.42f * fs ? expression.bellGain : 0.0f;
    c.pickupOffset = 0.15f + 0.9f * params.tone;
    c.pickupDrive = 0.6f + 3.4f * bark;
    c.pickupScale = derived.pickupScale;
    c.pickupBias = derived.pickupBias;

    // renderLanes multiplies every decay factor by this, so the release speeds all three envelopes
    // up together.
    c.releaseMul = (held || sustained) ? 1.0f : releaseFactor;
    c.gainLeft = derived.gainLeft;
    c.gainRight = derived.gainRight;
    return c;
}

void Voice::refreshDerived (const EngineParams& params, float bark) noexcept
{
    auto& d = derived;
    // The NaN starting values never compare equal, so the first call works out every entry.
    if (! (detuneCents == d.detuneCents))
    {
        d.detuneCents = detuneCents;
        d.detuneRatio = std::exp2 (detuneCents / 1200.0f);
    }

    if (! (pan == d.pan))
    {
        d.pan = pan;
        d.gainLeft = std::sqrt ((1.0f - pan) * 0.5f);
        d.gainRight = std::sqrt ((1.0f + pan) * 0.5f);
    }

    if (! (params.tone == d.tone && bark == d.bark))
    {
        d.tone = params.tone;
        d.bark = bark;
        // q and the drive below repeat the formulas of pickupOffset and pickupDrive in
        // updateForChunk and must stay in step with them.
        const float q = 0.15f + 0.9f * params.tone;
        const float qq = 1.0f + q * q;
        // The slope of u/sqrt(1+u^2) at u = Q is (1+Q^2)^-1.5. Multiplied by the drive P and by
        // this S, small x passes with gain 1. B = f(Q) makes x = 0 give 0.
        d.pickupScale = std::pow (qq, 1.5f) / (0.6f + 3.4f * bark);
        d.pickupBias = q / std::sqrt (qq);
    }

    if (! (sampleRate == d.sampleRate))
    {
        d.sampleRate = sampleRate;
        d.thumpStep = rotationFor (std::min (0.45f * sampleRate, thumpHz), sampleRate);
    }
}

bool Voice::renderNoise (float* hammer, float* releaseNoise, int numSamples) noexcept
{
    // Both quiet now stays quiet all chunk: nothing is drawn or written.
    if (hammerPos >= hammerLength && ! (releaseNoiseAmp > audibleFloor))
        return false;

    for (int i = 0; i < numSamples; ++i)
    {
        hammer[i] = 0.0f;
        releaseNoise[i] = 0.0f;

        if (hammerPos < hammerLength)
        {
            // The hammer draws before the release noise on each sample; this order fixes the
            // generator's sequence.
            const float n = drawNoise (rngState);
            hammerLp1 += hammerCoef * (n - hammerLp1);
            hammerLp2 += hammerCoef * (hammerLp1 - hammerLp2);
            // The squared fade starts at 1 and is 0.25 halfway through the burst.
            const float fade = 1.0f - (float) hammerPos / (float) hammerLength;
            hammer[i] = 3.0f * hammerAmp * fade * fade * hammerLp2;
            ++hammerPos;
        }

        if (releaseNoiseAmp > audibleFloor)
        {
            releaseNoise[i] = 0.3f * releaseNoiseAmp * drawNoise (rngState);
            // From 0.02 (velGain 1), the release noise falls to the floor in about 1516 samples.
            releaseNoiseAmp *= 0.995f;
        }
    }
    return true;
}

void Voice::finishChunk() noexcept
{
    // Only the fundamental, the bar and the hammer decide the end; the bell envelope, thump and
    // release noise are not checked.
    if (envFund < endThreshold && envBar < endThreshold && hammerPos >= hammerLength)
        active = false;
}

void Voice::renderChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend) noexcept
{
    // One voice alone is a group of one: the same sample loop the engine runs.
    Voice* self = this;
    // The control update must come before the sample loop, and finishChunk after it.
    const ChunkControls controls = updateForChunk (params, pitchBend);
    renderVoiceGroup (&self, &controls, 1, left, right, numSamples);
    finishChunk();
}

} // namespace vl
