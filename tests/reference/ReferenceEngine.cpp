/*
 * Implements a reference copy of the synth engine in namespace `ref`: parameter defaults,
 * per-voice tine synthesis, voice allocation with crossfaded stealing, an
 * amp/phaser/tremolo/chorus/tape effect chain, a feedback-delay-network reverb and a soft-clipping
 * output. Each `process` call refreshes coefficients when the parameters are dirty, zeroes the
 * buffers, mixes voices into them in fixed-size chunks, runs a DC-blocking high-pass, applies the
 * effects one sample at a time, then runs the reverb and the output stage. `prepareVoices` and
 * `prepareEffects` must run before any audio; until the delay lines are sized, `process` outputs
 * silence. The reverb keeps all its delay lines in one vector and rebuilds its tables lazily when
 * a setting's bits change.
 */
#include "reference/ReferenceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- engine/EngineParams.cpp

namespace ref
{

EngineParams::EngineParams() noexcept
{
    // Every parameter goes through setPlainValue, so the output default is converted from decibels
    // like any later value.
    for (int i = 0; i < numParameters; ++i)
        setPlainValue (*this, i, vl::parameterSpecs[(size_t) i].defaultValue);
}

void setPlainValue (EngineParams& params, int index, float plainValue) noexcept
{
    // The output index is converted from dB to a linear gain. Indices below numPlainFields are
    // written through the member-pointer table, and any other index is ignored.
    if (index == outputParameterIndex)
        params.outputGain = vl::decibelsToGain (plainValue);
    else if (index >= 0 && index < numPlainFields)
        params.*plainFields[(size_t) index] = plainValue;
}

} // namespace ref

// ---- engine/Voice.cpp


#include <algorithm>
#include <cmath>

namespace ref
{

namespace
{
using dsp::twoPi;
// ln 1000: a multiplier of exp(-ln1000 / (fs x s)) per sample falls by 60 dB over s seconds.
constexpr float ln1000 = 6.9077554f;
constexpr float bellRatio = 6.267f; // second to first bending mode of a bar clamped at one end
constexpr float thumpHz = 90.0f;
// Below this amplitude the thump and the release noise stop being computed.
constexpr float audibleFloor = 0.00001f;

Phasor rotationFor (float hz, float sampleRate) noexcept
{
    // The angle per sample; 440 Hz at 48000 Hz gives w of about 0.0576 rad.
    const float w = twoPi * hz / sampleRate;
    return { std::cos (w), std::sin (w) };
}

void rotate (Phasor& p, const Phasor& step) noexcept
{
    // This is complex multiplication, which advances the phasor by the step's angle; rounding
    // slowly changes its length, and finishChunk restores it.
    const float re = p.re * step.re - p.im * step.im;
    const float im = p.re * step.im + p.im * step.re;
    p = { re, im };
}

void normalise (Phasor& p) noexcept
{
    const float length = std::sqrt (p.re * p.re + p.im * p.im);
    p.re /= length;
    p.im /= length;
}
} // namespace

float decayPerSample (float seconds, float sampleRate) noexcept
{
    // Times are floored at 1 ms. For example, 1 s at 48000 Hz gives exp(-6.9078 / 48000), about
    // 0.999856 per sample.
    return std::exp (-ln1000 / (sampleRate * std::max (seconds, 0.001f)));
}

void Voice::prepare (float newSampleRate, int index) noexcept
{
    sampleRate = newSampleRate;
    // The seed depends only on the voice index, so voices differ from one another but repeat
    // exactly from run to run; index 2 seeds 22853.
    rngState = (uint32_t) (20899 + 977 * index);
    driftPhase = drawUniform (rngState);
    driftRate = 0.13f + 0.1f * drawUniform (rngState);
    active = false;
}

void Voice::start (int key, float velocity, const EngineParams& params) noexcept
{
    const float fs = sampleRate;
    // Velocity is capped at 1 but has no lower clamp.
    const float v = std::min (velocity, 1.0f);

    sustained = false;
    active = true;
    held = true;
    note = key;

    // The exponent runs from 2.2 at velCurve 0 to 0.8 at velCurve 1, so the curve goes from
    // soft-biased to loud-biased.
    velGain = std::pow (v, 2.2f - 1.4f * params.velCurve);

    // The key position is 0 at key 28 and 1 at key 100; key 64 gives 0.5.
    const float keyPos = std::clamp ((float) (key - 28) / 72.0f, 0.0f, 1.0f);
    // The fundamental lasts 11 x decay seconds at key 28 and 1.4 x decay seconds at key 100 or
    // above.
    const float fundSeconds = params.decay * (11.0f - 9.6f * std::pow (keyPos, 0.8f));
    const float bellSeconds = (0.7f - 0.58f * keyPos) * (0.6f + 0.4f * params.decay);
    decayFund = decayPerSample (fundSeconds, fs);
    // The bar partial dies 1.35 times slower than the fundamental.
    decayBar = decayPerSample (1.35f * fundSeconds, fs);
    decayBell = decayPerSample (bellSeconds, fs);

    envFund = 1.0f;
    envBar = 0.35f * params.tonebar;
    envBell = 0.5f * params.bell * (0.35f + 0.9f * v) * (0.5f + 0.8f * keyPos);

    // The hammer noise lasts from 6 ms down to 1.5 ms at full velocity and full hammer, which is
    // 288 down to 72 samples at 48000 Hz.
    hammerLength = (int32_t) (fs * (0.006f - 0.0045f * v * params.hammer));
    hammerPos = 0;
    hammerAmp = velGain * (0.08f + 0.25f * params.hammer);
    // The noise low-pass corner rises from 1200 Hz up to 5500 Hz with hammer and velocity.
    hammerCoef = dsp::onePoleCoef (1200.0f + 4300.0f * params.hammer * (0.3f + 0.7f * v), fs);
    hammerLp1 = 0.0f;
    hammerLp2 = 0.0f;

    thumpAmp = 0.05f * velGain;
    // Release noise stays off until release() sets it.
    releaseNoiseAmp = 0.0f;

    phasorA = {};
    phasorC = {};
    phasorD = {};

    // A random start phase for the detuned bar partial makes its beating against the fundamental
    // differ on each note.
    const float barPhase = twoPi * drawUniform (rngState);
    phasorB = { std::cos (barPhase), std::sin (barPhase) };
    // For a draw in [-1, 1] the detune spans 0.6 to 2.4 cents.
    detuneCents = 0.6f + 1.8f * (0.5f * drawNoise (rngState) + 0.5f);

    // Key 64 is centred; keys 28 and 100 reach hard left and hard right, scaled by spread.
    pan = std::clamp ((float) (key - 64) / 36.0f, -1.0f, 1.0f) * params.spread;

    advanceDrift();
}

void Voice::release (const EngineParams& params) noexcept
{
    // The release is floored at 20 ms. It takes effect only once the voice is neither held nor
    // sustained, which the caller arranges.
    releaseFactor = decayPerSample (std::max (params.release, 0.02f), sampleRate);
    releaseNoiseAmp = 0.02f * velGain;
}

void Voice::advanceDrift() noexcept
{
    // A full chunk's step whatever the chunk's real length.
    driftPhase += driftRate * (float) chunkSize / sampleRate;
    // Wraps the drift phase back into 0..1.
    if (driftPhase > 1.0f)
        driftPhase -= 1.0f;
}

ChunkControls Voice::updateForChunk (const EngineParams& params, float pitchBend) noexcept
{
    advanceDrift();

    const float fs = sampleRate;
    // At drift 1 the pitch wanders by up to 0.06 semitones.
    const float driftSemitones = 0.01f * 6.0f * params.drift * std::sin (twoPi * driftPhase);
    // Semitones from A4 (key 69), including bend and drift.
    const float semitones = (float) note + pitchBend * params.bendRange + driftSemitones - 69.0f;
    const float f0 = 440.0f * std::exp2 (semitones / 12.0f);
    // Every partial is clamped below 0.45 x fs, so its rotation stays short of Nyquist.
    const float ceiling = 0.45f * fs;

    stepA = rotationFor (std::min (f0, ceiling), fs);
    stepB = rotationFor (std::min (f0 * std::exp2 (detuneCents / 1200.0f), ceiling), fs);
    stepC = rotationFor (std::min (bellRatio * f0, ceiling), fs);
    stepD = rotationFor (std::min (ceiling, thumpHz), fs);

    ChunkControls c;
    // The bell closes at 0.42 x fs, below the 0.45 clamp, so a clamped bell partial is always
    // muted. At 48000 Hz it closes above f0 of about 3217 Hz.
    c.bellGate = bellRatio * f0 < 0.42f * fs ? 1.0f : 0.0f;

    const float q = 0.15f + 0.9f * params.tone;
    const float qq = 1.0f + q * q;
    c.pickupOffset = q;
    c.pickupDrive = 0.6f + 3.4f * params.bark;
    // The slope of u / sqrt(1 + u^2) at u = q is (1 + q^2)^-1.5, so this scale gives small signals
    // unit gain; the bias subtracts the curve's value at x = 0 so silence stays 0.
    c.pickupScale = std::pow (qq, 1.5f) / c.pickupDrive;
    c.pickupBias = q / std::sqrt (qq);

    // The release multiplier is fixed for the whole chunk, and is 1 while the key or pedal holds
    // the voice.
    c.releaseMul = (held || sustained) ? 1.0f : releaseFactor;
    // Constant-power pan: gainLeft squared plus gainRight squared is 1.
    c.gainLeft = std::sqrt ((1.0f - pan) * 0.5f);
    c.gainRight = std::sqrt ((1.0f + pan) * 0.5f);
    return c;
}

float Voice::nextSample (const ChunkControls& c) noexcept
{
    envFund *= decayFund * c.releaseMul;
    envBar *= decayBar * c.releaseMul;
    envBell *= decayBell * c.releaseMul;

    rotate (phasorA, stepA);
    rotate (phasorB, stepB);

    // Saturating pickup: the tine's displacement moves the operating point along u / sqrt(1 + u^2).
    const float x = velGain * (envFund * phasorA.im + envBar * phasorB.im);
    const float u = c.pickupDrive * x + c.pickupOffset;
    float y = c.pickupScale * (u / std::sqrt (1.0f + u * u) - c.pickupBias);

    rotate (phasorC, stepC);
    y += c.bellGate * envBell * velGain * phasorC.im;

    // Two cascaded one-poles smooth the noise, and a squared fade takes it from full level to 0
    // over hammerLength.
    if (hammerPos < hammerLength)
    {
        const float n = drawNoise (rngState);
        hammerLp1 += hammerCoef * (n - hammerLp1);
        hammerLp2 += hammerCoef * (hammerLp1 - hammerLp2);
        const float fade = 1.0f - (float) hammerPos / (float) hammerLength;
        y += 3.0f * hammerAmp * fade * fade * hammerLp2;
        ++hammerPos;
    }

    // The thump decays by 0.9985 per sample, whatever the rate: from 0.05 it takes about 5674
    // samples, roughly 118 ms at 48000 Hz, to reach the floor.
    if (thumpAmp > audibleFloor)
    {
        rotate (phasorD, stepD);
        y += thumpAmp * phasorD.im;
        thumpAmp *= 0.9985f;
    }

    if (releaseNoiseAmp > audibleFloor)
    {
        y += 0.3f * releaseNoiseAmp * drawNoise (rngState);
        releaseNoiseAmp *= 0.995f;
    }

    return y;
}

// Phasor lengths are restored once per chunk. The bell, thump and release noise do not keep a
// voice alive; only the fundamental, the bar and an unfinished hammer do.
void Voice::finishChunk() noexcept
{
    normalise (phasorA);
    normalise (phasorB);
    normalise (phasorC);
    normalise (phasorD);

    if (envFund < endThreshold && envBar < endThreshold && hammerPos >= hammerLength)
        active = false;
}

// Adds into the buffers rather than overwriting them, so the caller must zero them first.
void Voice::renderChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend) noexcept
{
    const ChunkControls controls = updateForChunk (params, pitchBend);

    for (int i = 0; i < numSamples; ++i)
    {
        const float y = nextSample (controls);
        left[i] += y * controls.gainLeft;
        right[i] += y * controls.gainRight;
    }

    finishChunk();
}

// Fades a stolen voice copy linearly to silence; fadeLeft belongs to the slot and counts down
// across chunks.
void Voice::renderFadingChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend,
                               int32_t& fadeLeft, int32_t fadeLength) noexcept
{
    const ChunkControls controls = updateForChunk (params, pitchBend);
    // Once the fade has ended, the rest of the chunk is left untouched.
    const int n = std::min (numSamples, (int) fadeLeft);

    for (int i = 0; i < n; ++i)
    {
        float y = nextSample (controls);
        fadeLeft -= 1;
        // The gain is applied after the decrement: with fadeLength 144 it runs 143/144, 142/144
        // and so on down to 0.
        y *= (float) fadeLeft / (float) fadeLength;
        left[i] += y * controls.gainLeft;
        right[i] += y * controls.gainRight;
    }

    finishChunk();
}

} // namespace ref

// ---- engine/VorlEngine.cpp

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ref
{

namespace
{
// Smallest power of two that holds `samples` (at least 1).
int32_t powerOfTwoAtLeast (int32_t samples) noexcept
{
    // For example, 2400 gives 4096; 0 or a negative count gives 1.
    int32_t size = 1;
    while (size < samples)
        size <<= 1;
    return size;
}

// Resizes a delay line to the power of two that holds `seconds`, zeroed; returns its mask.
int32_t sizeDelayLine (std::vector<float>& line, float seconds, float sampleRate)
{
    // A 0.05 s chorus at 48000 Hz needs 2400 samples, so it gets 4096 with mask 4095.
    const auto size = powerOfTwoAtLeast ((int32_t) (seconds * sampleRate));
    line.assign ((size_t) size, 0.0f);
    return size - 1;
}
} // namespace

void VorlEngine::prepareVoices (float sampleRate) noexcept
{
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].prepare (sampleRate, i);

    for (auto& slot : fades)
        slot.fadeLeft = 0;
    // The fade is 3 ms and at least 1 sample: 144 samples at 48000 Hz, 66 at 22050 Hz.
    fadeLength = (int32_t) std::max (1L, std::lround (0.003 * (double) sampleRate));
}

void VorlEngine::noteOn (int key, float velocity) noexcept
{
    // Voice choice in order of preference: an active voice already on this key, then the first
    // free voice, then the voice with the lowest level().
    Voice* chosen = nullptr;
    for (auto& voice : voices)
        if (chosen == nullptr && voice.active && voice.note == key)
            chosen = &voice;
    for (auto& voice : voices)
        if (chosen == nullptr && ! voice.active)
            chosen = &voice;
    if (chosen == nullptr)
    {
        chosen = &voices[0];
        for (auto& voice : voices)
            if (voice.level() < chosen->level())
                chosen = &voice;
    }

    // A voice about to be restarted is copied into a fade slot first, so its old sound crossfades
    // out instead of clicking.
    if (chosen->active)
    {
        FadeSlot* slot = nullptr;
        for (auto& s : fades)
            if (slot == nullptr && s.fadeLeft == 0)
                slot = &s;
        // With every slot busy, the slot nearest the end of its fade is overwritten.
        if (slot == nullptr)
        {
            slot = &fades[0];
            for (auto& s : fades)
                if (s.fadeLeft < slot->fadeLeft)
                    slot = &s;
        }
        slot->voice = *chosen;
        slot->fadeLeft = fadeLength;
    }

    chosen->start (key, velocity, params);
}

void VorlEngine::noteOff (int key) noexcept
{
    // Only the first held voice on this key is released; noteOn reuses a voice on the same key, so
    // there is normally just one.
    for (auto& voice : voices)
        if (voice.active && voice.held && voice.note == key)
        {
            voice.held = false;
            // With the pedal down, the voice is marked sustained and keeps ringing until
            // setSustain(false).
            if (sustainDown)
                voice.sustained = true;
            else
                voice.release (params);
            return;
        }
}

void VorlEngine::setSustain (bool down) noexcept
{
    sustainDown = down;
    // Lifting the pedal releases every voice that was sustained.
    if (! down)
        for (auto& voice : voices)
            if (voice.active && voice.sustained)
            {
                voice.held = voice.sustained = false;
                voice.release (params);
            }
}

void VorlEngine::releaseAll() noexcept
{
    for (auto& voice : voices)
        if (voice.active)
        {
            voice.held = voice.sustained = false;
            voice.release (params);
        }
}

void VorlEngine::prepareEffects (float sampleRate)
{
    chorusMask = sizeDelayLine (chorusL, 0.05f, sampleRate);
    // Each right line has the same length as its left line, so it shares the left line's mask.
    sizeDelayLine (chorusR, 0.05f, sampleRate);
    tapeMask = sizeDelayLine (tapeL, 0.06f, sampleRate);
    sizeDelayLine (tapeR, 0.06f, sampleRate);
    tapeWrite = 0;
    chorusWrite = 0;

    // This is the pole of a 10 Hz DC-blocking high-pass, about 0.99869 at 48000 Hz.
    couplingPole = (float) std::exp (-2.0 * 3.141592653589793 * 10.0 / (double) sampleRate);
    couplingInL = couplingOutL = couplingInR = couplingOutR = 0.0f;

    reverb.prepare (sampleRate);

    // Shelf states are left alone on purpose: only construction zeroes them.
    phaserL = {};
    phaserR = {};
    phaserFbL = phaserFbR = 0.0f;
    phaserPhase = 0.0f;
    tremPhase = 0.0f;
    chorusPhase = 0.0f;
    wowPhase = flutterPhase = tapeDrift = 0.0f;
    hissLp = 0.0f;
    ageL = ageR = 0.0f;
    warmthL = warmthR = 0.0f;
    // A fixed seed makes the tape drift and hiss repeat after every prepare.
    tapeRng = 0xBEEF;
}

void VorlEngine::refreshCoefficients() noexcept
{
    const float fs = params.sampleRate;

    refreshAmp();

    // LFO rates become cycles per sample; 5 Hz at 48000 Hz is about 0.000104.
    tremInc = params.tremRate / fs;
    phaserInc = params.phRate / fs;
    chorusInc = params.chRate / fs;

    refreshTape();
    configureReverb();
}

void VorlEngine::configureReverb() noexcept
{
    struct Setting
    {
        // Each setting holds a reference, so the loop below compares and writes the reverb's own
        // fields.
        float& field;
        float value;
    };

    const Setting roomSettings[] = {
        { reverb.size, params.revSize },   { reverb.decay, params.revDecay }, { reverb.predelayMs, 18.0f },
        { reverb.diffusion, 0.75f },       { reverb.earlyLevel, 0.25f },      { reverb.hfRatio, 0.4f },
        { reverb.lfRatio, 1.0f },          { reverb.lowCutHz, 150.0f },       { reverb.highCutHz, 9000.0f },
        { reverb.modDepth, 0.35f },        { reverb.modRate, 0.5f },
    };

    // Bit patterns, not values: any change at all, even -0 for 0, rebuilds the room.
    for (const auto& s : roomSettings)
    {
        if (std::memcmp (&s.field, &s.value, sizeof (float)) != 0)
            reverb.needsRebuild = true;
        s.field = s.value;
    }

    // Width and mix are read per sample, so changing them never forces a rebuild.
    reverb.width = 1.1f;
    reverb.mix = params.revMix;
}

void VorlEngine::process (float* left, float* right, int numSamples) noexcept
{
    if (params.dirty)
    {
        refreshCoefficients();
        params.dirty = false;
    }

    // Even an empty call passes through the reverb, so a pending rebuild still happens.
    if (numSamples < 1)
    {
        reverb.process (left, right, numSamples);
        return;
    }

    // The voices add into these buffers, so they must start at zero.
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // Never prepared: the delay lines are empty, so stay silent rather than touch them.
    if (chorusL.empty() || tapeL.empty())
        return;

    renderVoices (left, right, numSamples);

    for (int j = 0; j < numSamples; ++j)
    {
        // A first-order DC blocker, y = x - x1 + pole x y1, run separately on each channel.
        const float yl = (left[j] - couplingInL) + couplingPole * couplingOutL;
        couplingInL = left[j];
        couplingOutL = yl;
        left[j] = yl;
        const float yr = (right[j] - couplingInR) + couplingPole * couplingOutR;
        couplingInR = right[j];
        couplingOutR = yr;
        right[j] = yr;
    }

    for (int j = 0; j < numSamples; ++j)
        processEffectSample (left[j], right[j]);

    // The reverb sees the effected signal, and the gain and clip come last so they bound
    // everything.
    reverb.process (left, right, numSamples);
    applyOutputStage (left, right, numSamples);
}

void VorlEngine::renderVoices (float* left, float* right, int numSamples) noexcept
{
    // Voice controls such as pitch, bend and drift update once per chunkSize samples; the last
    // chunk can be shorter.
    for (int start = 0; start < numSamples; start += Voice::chunkSize)
    {
        const int length = std::min (Voice::chunkSize, numSamples - start);

        for (auto& voice : voices)
            if (voice.active)
                voice.renderChunk (left + start, right + start, length, params, pitchBend);

        for (auto& slot : fades)
            if (slot.fadeLeft > 0)
            {
                slot.voice.renderFadingChunk (left + start, right + start, length, params, pitchBend, slot.fadeLeft, fadeLength);
                // A fading copy that decays to silence by itself frees its slot early.
                if (! slot.voice.active)
                    slot.fadeLeft = 0;
            }
    }
}

void VorlEngine::processEffectSample (float& left, float& right) noexcept
{
    // The amp always runs; every later stage is skipped below its threshold, and tape is skipped
    // when all four of its controls are.
    ampSample (left, right);

    // The amount tests read the record at every sample; a skipped stage keeps its state frozen.
    if (params.phMix > stageThreshold)
        phaserSample (left, right);

    if (params.tremDepth > stageThreshold)
        tremoloSample (left, right);

    if (params.chMix > stageThreshold)
        chorusSample (left, right);

    if (tapeOn)
        tapeSample (left, right);
}

float VorlEngine::softClip (float v) noexcept
{
    const float magnitude = std::abs (v);
    // Samples below 0.9 in magnitude pass through unchanged.
    if (magnitude < 0.9f)
        return v;

    // Above the knee, tanh keeps the magnitude below 1: an input of 1.2 gives 0.9 + 0.1 x tanh(3),
    // about 0.9995.
    const float clipped = 0.9f + 0.1f * std::tanh ((magnitude - 0.9f) / 0.1f);
    return v < 0.0f ? -clipped : clipped;
}

void VorlEngine::applyOutputStage (float* left, float* right, int numSamples) const noexcept
{
    const float gain = params.outputGain;

    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = softClip (left[j] * gain);
        right[j] = softClip (right[j] * gain);
    }
}

} // namespace ref

// ---- engine/effects/Amp.cpp
// Amp: input trim, biased-tanh drive, RBJ bass and treble shelves, warmth low-pass.

#include <cmath>

namespace ref
{

namespace
{
constexpr float inputTrim = 0.55f;
constexpr float bassOmegaTimesRate = 1256.6371f;    // 2 pi x 200 Hz
constexpr float trebleOmegaTimesRate = 18849.557f;  // 2 pi x 3000 Hz

struct ShelfTerms
{
    // These are A (the amplitude), cos w, and 2 sqrt(A) alpha.
    float a, c, k; // A, cos w, 2 sqrt(A) alpha
};

// Audio EQ Cookbook shelf with slope S = 1.
ShelfTerms shelfTerms (float gainDb, float omega) noexcept
{
    const float a = std::pow (10.0f, gainDb / 40.0f);
    // With slope 1 the cookbook alpha reduces to sin(w) / 2 x sqrt(2).
    const float alpha = std::sin (omega) / 2.0f * 1.4142135f;
    return { a, std::cos (omega), 2.0f * std::sqrt (a) * alpha };
}

// Writes new coefficients into both channels' sections; their states carry on.
void setCoefficients (Biquad& left, Biquad& right, float b0, float b1, float b2, float a1, float a2) noexcept
{
    // Both channels get identical coefficients, and their z1/z2 states are left as they are.
    for (auto* f : { &left, &right })
    {
        f->b0 = b0;
        f->b1 = b1;
        f->b2 = b2;
        f->a1 = a1;
        f->a2 = a2;
    }
}

void setLowShelf (Biquad& left, Biquad& right, float gainDb, float omega) noexcept
{
    const auto [a, c, k] = shelfTerms (gainDb, omega);
    // At 0 dB, A = 1 makes the numerator equal the denominator, so the shelf passes the signal
    // unchanged.
    const float a0 = (a + 1.0f) + (a - 1.0f) * c + k;
    setCoefficients (left, right,
                     a * ((a + 1.0f) - (a - 1.0f) * c + k) / a0,
                     2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0,
                     a * ((a + 1.0f) - (a - 1.0f) * c - k) / a0,
                     -2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0,
                     ((a + 1.0f) + (a - 1.0f) * c - k) / a0);
}

void setHighShelf (Biquad& left, Biquad& right, float gainDb, float omega) noexcept
{
    const auto [a, c, k] = shelfTerms (gainDb, omega);
    const float a0 = (a + 1.0f) - (a - 1.0f) * c + k;
    setCoefficients (left, right,
                     a * ((a + 1.0f) + (a - 1.0f) * c + k) / a0,
                     -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0,
                     a * ((a + 1.0f) + (a - 1.0f) * c - k) / a0,
                     2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0,
                     ((a + 1.0f) - (a - 1.0f) * c - k) / a0);
}

// Transposed direct form II.
float filter (Biquad& f, float x) noexcept
{
    // Transposed direct form II keeps two state words per section and updates them in this order.
    const float y = f.b0 * x + f.z1;
    f.z1 = f.z2 + f.b1 * x - f.a1 * y;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}
} // namespace

void VorlEngine::refreshAmp() noexcept
{
    const float fs = params.sampleRate;
    // The angle is 2 pi f / fs: the 200 Hz bass corner is 0.02618 rad at 48000 Hz.
    setLowShelf (bassL, bassR, params.bass, bassOmegaTimesRate / fs);
    setHighShelf (trebleL, trebleR, params.treble, trebleOmegaTimesRate / fs);

    // The corner falls from 18 kHz to 2.5 kHz as warmth rises.
    warmthCoef = dsp::onePoleCoef (18000.0f - 15500.0f * params.warmth, fs);

    // N cancels the biased tanh's slope at 0, so small signals gain exactly 1 + 0.8 x drive.
    driveGain = 1.0f + 5.0f * params.drive;
    driveOffset = std::tanh (0.1f * params.drive);
    driveNorm = (1.0f + 0.8f * params.drive) / (driveGain * (1.0f - driveOffset * driveOffset));
}

void VorlEngine::ampSample (float& left, float& right) noexcept
{
    left *= inputTrim;
    right *= inputTrim;

    // Below the threshold the tanh stage is bypassed entirely rather than run at unit gain.
    if (params.drive > stageThreshold)
    {
        // The bias makes the curve asymmetric: it squashes the negative side harder.
        const float bias = 0.1f * params.drive;
        // Subtracting driveOffset maps 0 in to 0 out despite the bias.
        left = driveNorm * (std::tanh (driveGain * left + bias) - driveOffset);
        right = driveNorm * (std::tanh (driveGain * right + bias) - driveOffset);
    }

    // Each channel goes through its bass shelf, then its treble shelf.
    left = filter (trebleL, filter (bassL, left));
    right = filter (trebleR, filter (bassR, right));

    // A one-pole low-pass whose state is also the amp's output.
    warmthL += warmthCoef * (left - warmthL);
    warmthR += warmthCoef * (right - warmthR);
    left = warmthL;
    right = warmthR;
}

} // namespace ref

// ---- engine/effects/Phaser.cpp
// Phaser: four first-order all-passes per channel with feedback, swept exponentially from
// 250 Hz to 3 kHz by one sine; the right sweep runs 1.4 rad ahead to spread the notches.

#include <cmath>

namespace ref
{

namespace
{
constexpr float rightSweepOffset = 1.4f;
constexpr float feedbackScale = 0.7f;

// Bilinear-transform all-pass coefficient that puts -90 degrees at `hz`.
float allPassCoef (float sweep, float sampleRate) noexcept
{
    // The all-pass centre is 250 Hz at a sweep of 0 and 250 x 12 = 3000 Hz at a sweep of 1.
    const float hz = 250.0f * std::pow (12.0f, sweep);
    const float t = std::tan (dsp::pi * hz / sampleRate);
    return (t - 1.0f) / (t + 1.0f);
}

float allPassChain (std::array<float, 4>& states, float a, float u) noexcept
{
    // Four first-order all-pass stages in series, each keeping one state word.
    for (auto& v : states)
    {
        const float y = a * u + v;
        v = u - a * y;
        u = y;
    }
    return u;
}
} // namespace

void VorlEngine::phaserSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const float mix = params.phMix;
    const float feedback = feedbackScale * params.phFb;

    const float p = dsp::advancePhase (phaserPhase, phaserInc);
    const float sweepLeft = 0.5f + 0.5f * std::sin (dsp::twoPi * p);
    const float sweepRight = 0.5f + 0.5f * std::sin (dsp::twoPi * p + rightSweepOffset);

    // The input is fed the previous sample's wet output, scaled by 0.7 x phFb.
    const float wetLeft = allPassChain (phaserL, allPassCoef (sweepLeft, fs), left + feedback * phaserFbL);
    const float wetRight = allPassChain (phaserR, allPassCoef (sweepRight, fs), right + feedback * phaserFbR);
    phaserFbL = wetLeft;
    phaserFbR = wetRight;

    // Dividing by 1 + mix keeps the level: at mix 1 the output is the average of dry and wet.
    left = (left + mix * wetLeft) / (1.0f + mix);
    right = (right + mix * wetRight) / (1.0f + mix);
}

} // namespace ref

// ---- engine/effects/Tremolo.cpp
// Tremolo and autopan: sine gain modulation whose right channel runs up to half a cycle ahead.

#include <cmath>

namespace ref
{

void VorlEngine::tremoloSample (float& left, float& right) noexcept
{
    const float depth = params.tremDepth;
    const float p = dsp::advancePhase (tremPhase, tremInc);
    const float sineLeft = std::sin (dsp::twoPi * p);
    // At tremStereo 1 the right sine is offset by pi, half a cycle, which turns the tremolo into
    // an autopan.
    const float sineRight = std::sin (dsp::twoPi * p + dsp::pi * params.tremStereo);

    // n keeps the average gain over a cycle at exactly 1 for every depth.
    const float norm = 1.0f / (1.0f - 0.5f * depth);
    left *= norm * (1.0f - depth * (0.5f + 0.5f * sineLeft));
    right *= norm * (1.0f - depth * (0.5f + 0.5f * sineRight));
}

} // namespace ref

// ---- engine/effects/Chorus.cpp
// Chorus: one modulated delay per channel around 7 ms, driven in quadrature by one sine.

#include <cmath>

namespace ref
{

void VorlEngine::chorusSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const float mix = params.chMix;
    const int32_t w = chorusWrite;

    // Writing before reading makes the current sample part of the line.
    chorusL[(size_t) w] = left;
    chorusR[(size_t) w] = right;

    const float p = dsp::advancePhase (chorusPhase, chorusInc);
    // At 48000 Hz the centre is 336 samples and the swing at full depth is 182.4, well inside the
    // 4096-sample line.
    const float centre = 0.007f * fs;
    const float swing = fs * (0.0008f + 0.003f * params.chDepth);
    const float wetLeft = dsp::readDelay (chorusL, chorusMask, w, centre + swing * std::sin (dsp::twoPi * p));
    const float wetRight = dsp::readDelay (chorusR, chorusMask, w, centre + swing * std::cos (dsp::twoPi * p));
    // The write index wraps with the mask, which relies on the power-of-two length.
    chorusWrite = (w + 1) & chorusMask;

    // The dry part falls to 0.5 and the wet part rises to 0.7 as mix goes to 1.
    const float dry = 1.0f - 0.5f * mix;
    left = left * dry + 0.7f * mix * wetLeft;
    right = right * dry + 0.7f * mix * wetRight;
}

} // namespace ref

// ---- engine/effects/Tape.cpp
// Tape: a 12 ms delay wobbled by wow (0.5 Hz), flutter (6.5 Hz) and a slow random drift, then
// tanh saturation, an age low-pass and partly correlated stereo hiss. No dry path.

#include <cmath>

namespace ref
{

namespace
{
constexpr float wowHz = 0.5f;
constexpr float flutterHz = 6.5f;
constexpr float baseDelaySeconds = 0.012f;
constexpr float hissLevel = 0.006f;
} // namespace

void VorlEngine::refreshTape() noexcept
{
    // Tape is bypassed only when all four of its controls are at or below the threshold.
    tapeOn = params.wow > stageThreshold || params.age > stageThreshold || params.hiss > stageThreshold
             || params.tapeSat > stageThreshold;
    tapeSatGain = 1.0f + 3.0f * params.tapeSat;
    // The corner falls from 20 kHz to 3.5 kHz as the tape ages.
    ageCoef = dsp::onePoleCoef (20000.0f - 16500.0f * params.age, params.sampleRate);
}

void VorlEngine::tapeSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const int32_t k = tapeWrite;

    tapeL[(size_t) k] = left;
    tapeR[(size_t) k] = right;

    dsp::advancePhase (wowPhase, wowHz / fs);
    dsp::advancePhase (flutterPhase, flutterHz / fs);

    // Smoothed noise, corner about 0.32 Hz: the machine's speed wanders a little.
    tapeDrift += (drawNoise (tapeRng) - tapeDrift) * 2.0f / fs;

    const float wobble = 0.0028f * std::sin (dsp::twoPi * wowPhase) + 0.012f * tapeDrift
                         + 0.00012f * std::sin (dsp::twoPi * flutterPhase);
    // The base delay is 576 samples at 48000 Hz; wow scales the wobble around it.
    const float delay = baseDelaySeconds * fs + fs * params.wow * wobble;
    float outLeft = dsp::readDelay (tapeL, tapeMask, k, delay);
    float outRight = dsp::readDelay (tapeR, tapeMask, k, delay);
    tapeWrite = (k + 1) & tapeMask;

    if (params.tapeSat > stageThreshold)
    {
        // Dividing by the gain keeps small signals at unit level while the gain sets where
        // saturation starts.
        outLeft = std::tanh (tapeSatGain * outLeft) / tapeSatGain;
        outRight = std::tanh (tapeSatGain * outRight) / tapeSatGain;
    }

    ageL += ageCoef * (outLeft - ageL);
    ageR += ageCoef * (outRight - ageR);
    outLeft = ageL;
    outRight = ageR;

    if (params.hiss > stageThreshold)
    {
        const float level = params.hiss * hissLevel;
        // The left hiss is smoothed noise; the right mixes a fresh draw with the left's, so the
        // two are only partly correlated.
        hissLp += (drawNoise (tapeRng) - hissLp) * 0.5f;
        outLeft += level * hissLp;
        outRight += level * (0.5f * drawNoise (tapeRng) + 0.5f * hissLp);
    }

    // The output is the delayed tape signal only, so turning tape on adds 12 ms of latency to the
    // chain.
    left = outLeft;
    right = outRight;
}

} // namespace ref

// ---- reverb/SornEngine.cpp


#include <algorithm>
#include <cmath>

namespace ref
{

namespace
{
using dsp::twoPi;

// Mutually prime-ish line lengths at size 0.5 (scaled by 0.4 + 1.2 x size).
constexpr std::array<float, SornEngine::numLines> fdnBaseSeconds { 0.0371f, 0.0413f, 0.0479f, 0.0533f,
                                                                   0.0597f, 0.0671f, 0.0739f, 0.0833f };
// These delays give four diffusers per channel: entries 0 to 3 serve the left chain and 4 to 7 the
// right.
constexpr std::array<float, SornEngine::numDiffusers> diffuserBaseSeconds { 0.004771f, 0.003595f, 0.01273f, 0.009307f,
                                                                            0.00437f,  0.00393f,  0.01197f, 0.0101f };
// Each line's LFO runs at modRate times its own multiplier, so the lines never move in step.
constexpr std::array<float, SornEngine::numLines> modRateMultipliers { 1.0f,   1.137f, 1.274f, 1.411f,
                                                                       1.548f, 1.685f, 1.822f, 1.959f };
constexpr SornEngine::PerLine outSignsLeft { 1, -1, 1, 1, -1, 1, -1, -1 };
constexpr SornEngine::PerLine outSignsRight { 1, 1, -1, 1, 1, -1, -1, 1 };
// These are the signs on the input into each line; the two arrays above are the signs on the
// output taps.
constexpr SornEngine::PerLine inSigns { 1, -1, 1, -1, 1, 1, -1, -1 };

constexpr double lfoSpacingRadians = 1.1553981; // starting phase step between the lines' oscillators
constexpr float hadamardScale = 0.35355338f;    // 1 / sqrt(8): keeps the matrix lossless
constexpr float earlyFirstMs = 8.0f, earlyLastMs = 80.0f, earlyAmplitude = 0.7f;
// States smaller than this are flushed to zero at the end of each call.
constexpr float stateFloor = 1.0e-18f;

int32_t powerOfTwoAtLeast (double samples) noexcept
{
    // The sample count is truncated before rounding up, so 10947.6 is treated as 10947 and gives
    // 16384.
    const auto wanted = (int32_t) samples;
    int32_t size = 1;
    while (size < wanted)
        size <<= 1;
    return size;
}

// Eight-point fast Walsh-Hadamard transform in natural (Sylvester) order.
void hadamard (SornEngine::PerLine& x) noexcept
{
    // Butterfly spans 1, 2 and 4 compute an unscaled transform; the caller multiplies by
    // hadamardScale.
    for (int span = 1; span < SornEngine::numLines; span <<= 1)
        for (int i = 0; i < SornEngine::numLines; i += span << 1)
            for (int j = i; j < i + span; ++j)
            {
                const float a = x[(size_t) j], b = x[(size_t) (j + span)];
                x[(size_t) j] = a + b;
                x[(size_t) (j + span)] = a - b;
            }
}
} // namespace

// Splits the single memory block into eight FDN lines, eight diffusers and two predelay lines, in
// that order. It must run after every resize of memory, because resizing can move the data.
void SornEngine::bindViews() noexcept
{
    if (memory.empty())
    {
        fdnLine = {};
        diffLine = {};
        preL = preR = nullptr;
        return;
    }

    float* next = memory.data();
    for (auto& line : fdnLine)
    {
        line = next;
        next += fdnMask + 1;
    }
    for (auto& line : diffLine)
    {
        line = next;
        next += diffMask + 1;
    }
    preL = next;
    preR = next + preMask + 1;
}

void SornEngine::prepare (float newSampleRate)
{
    const double fs = newSampleRate;
    sampleRate = newSampleRate;

    // At 48000 Hz the sizes are 16384 (FDN), 1024 (diffuser) and 32768 (predelay), so memory holds
    // 204800 floats.
    const int32_t fdnSize = powerOfTwoAtLeast (0.22657602 * fs + 64.0 * fs / 48000.0 + 8.0);
    const int32_t diffSize = powerOfTwoAtLeast (0.01755 * fs + 4.0);
    const int32_t preSize = powerOfTwoAtLeast (0.62 * fs + 8.0);
    fdnMask = fdnSize - 1;
    diffMask = diffSize - 1;
    preMask = preSize - 1;

    memory.assign ((size_t) (numLines * fdnSize + numDiffusers * diffSize + 2 * preSize), 0.0f);
    bindViews();

    fdnWrite = diffWrite = preWrite = 0;
    // A length of -1 marks a line as unset, so the first process call jumps straight to the target
    // instead of gliding from 0.
    lenNow.fill (-1.0f);
    dampState = {};
    lowState = {};
    for (int k = 0; k < numLines; ++k)
    {
        // The lines' LFOs start k x 1.1554 rad apart.
        lfoCos[(size_t) k] = (float) std::cos (k * lfoSpacingRadians);
        lfoSin[(size_t) k] = (float) std::sin (k * lfoSpacingRadians);
    }
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
    needsRebuild = true;
}

//==============================================================================
void SornEngine::rebuild() noexcept
{
    const float fs = sampleRate;
    rebuildLines (fs);
    rebuildDiffusers (fs);

    // The predelay is computed before the early reflections because their delays add it; 18 ms at
    // 48000 Hz is 864 samples.
    predelaySamples = std::clamp ((int32_t) (predelayMs * 0.001f * fs), 0, std::max (preMask - 8, 0));
    rebuildEarlyReflections (fs);

    earlyOutGain = 1.4f * earlyLevel;
    lowCutCoef = dsp::onePoleCoef (std::max (lowCutHz, 10.0f), fs);
    highCutCoef = dsp::onePoleCoef (std::min (highCutHz, 0.45f * fs), fs);
    needsRebuild = false;
}

void SornEngine::rebuildLines (float fs) noexcept
{
    // Lengths stay clear of the write position even with the modulation swing added.
    const float scale = 0.4f + 1.2f * size;
    const auto longest = (float) (fdnMask - 80);
    for (int k = 0; k < numLines; ++k)
        lenTarget[(size_t) k] = std::round (std::min (fdnBaseSeconds[(size_t) k] * fs * scale, longest));

    const float t = std::max (decay, 0.05f);
    const float tHigh = t * std::max (hfRatio, 0.03f);
    const float tLow = t * lfRatio;
    const float cosRef = std::cos (twoPi * std::min (0.4f * fs, 5000.0f) / fs);

    // Per pass through line k: gain g at middle frequencies, gh at the reference frequency, gl
    // below the crossover, each giving 60 dB over its decay time.
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        const float length = lenTarget[k];
        // For example, L = 1781 with t = 2 s at 48000 Hz gives 10^-0.0557, about 0.88 per pass.
        const float g = std::pow (10.0f, -3.0f * length / (t * fs));
        const float gHigh = std::pow (10.0f, -3.0f * length / (tHigh * fs));
        const float gLow = std::pow (10.0f, -3.0f * length / (tLow * fs));

        float pole = 0.0f;
        // The pole is solved so that the one-pole's gain at cosRef falls to r times its DC gain;
        // with r at or near 1 there is no damping.
        const float r = gHigh / g;
        if (r < 0.9999f)
        {
            const float q = 1.0f - r * r * cosRef;
            const float oneMinusR2 = 1.0f - r * r;
            pole = (q - std::sqrt (std::max (q * q - oneMinusR2 * oneMinusR2, 0.0f))) / oneMinusR2;
        }
        dampPole[k] = pole;
        // Since g(1 - p) / (1 - p z^-1) has a DC gain of g, the pole shapes only the highs.
        dampGain[k] = g * (1.0f - pole);
        // The low-passed state is added with weight gLow - g, which lifts or cuts gain below 250
        // Hz to gLow.
        lowExtra[k] = gLow - g;
    }

    crossoverCoef = dsp::onePoleCoef (250.0f, fs);
    inputGain = 0.5f;
    outSignL = outSignsLeft;
    outSignR = outSignsRight;
    inSign = inSigns;

    // A modDepth of 0.35 gives 2.1 samples of swing at 48000 Hz, scaled up with the rate.
    modSamples = modDepth * 6.0f * fs / 48000.0f;
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        const float w = twoPi * modRate * modRateMultipliers[k] / fs;
        lfoStepCos[k] = std::cos (w);
        lfoStepSin[k] = std::sin (w);
    }
}

void SornEngine::rebuildDiffusers (float fs) noexcept
{
    const float scale = 0.7f + 0.6f * size;
    for (size_t i = 0; i < (size_t) numDiffusers; ++i)
        diffLength[i] = std::clamp ((int32_t) (diffuserBaseSeconds[i] * fs * scale), 1, std::max (diffMask - 1, 1));

    // At diffusion 0.75 the gain is 0.6875 and the last two stages use 0.584; the cap is 0.85.
    const float g1 = std::min (0.35f + 0.45f * diffusion, 0.85f);
    diffGain = { g1, g1, 0.85f * g1, 0.85f * g1 };
}

void SornEngine::rebuildEarlyReflections (float fs) noexcept
{
    // Seeded anew every time, so the pattern depends only on the size and the rate.
    uint32_t rng = 2654435769u + 2u * 7919u;
    const float scale = 0.6f + 0.8f * size;
    const float span = earlyLastMs - earlyFirstMs;
    const int32_t longest = std::max (preMask - 1, 1);

    // Each tap is spread from 8 ms toward 80 ms by its position t, varied by 0.8 to 1.2 by u,
    // scaled by size, then pushed back by the predelay and capped to the line.
    auto delayFor = [&] (float u, float t) {
        const float ms = earlyFirstMs + span * t * (0.8f + 0.4f * u);
        const auto samples = std::max ((int32_t) (fs * 0.001f * scale * ms), 1);
        return std::min (samples + predelaySamples, longest);
    };

    for (int i = 1; i <= numEarly; ++i)
    {
        const float t = (float) i / (float) numEarly;
        const auto slot = (size_t) (i - 1);
        earlyDelayL[slot] = delayFor (drawUniform (rng), t);
        earlyDelayR[slot] = delayFor (drawUniform (rng), t);

        // The amplitude decays as exp(-2.2 t), and each tap's sign is random.
        const float amplitude = earlyAmplitude * std::exp (-2.2f * t);
        earlyGainL[slot] = drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
        earlyGainR[slot] = drawUniform (rng) < 0.5f ? -0.45f * amplitude : 0.45f * amplitude;
    }
}

//==============================================================================
float SornEngine::diffuse (int first, float u) noexcept
{
    // Schroeder all-passes in series.
    for (int i = 0; i < 4; ++i)
    {
        float* line = diffLine[(size_t) (first + i)];
        const float gain = diffGain[(size_t) i];
        // Every diffuser shares diffWrite, which process advances once per sample after both
        // chains have run.
        const float z = line[(diffWrite - diffLength[(size_t) (first + i)]) & diffMask];
        const float v = u + gain * z;
        line[diffWrite] = v;
        // This is the Schroeder all-pass: store u + g z, output z - g v.
        u = z - gain * v;
    }
    return u;
}

void SornEngine::process (float* left, float* right, int numSamples) noexcept
{
    if (needsRebuild)
        rebuild();

    for (size_t k = 0; k < (size_t) numLines; ++k)
        if (lenNow[k] < 0.0f)
            lenNow[k] = lenTarget[k];

    // A call with no audio, or before prepare, still renormalises and flushes the states.
    if (numSamples < 1 || memory.empty())
    {
        finishCall();
        return;
    }

    // Each call glides the lengths 8 % of the remaining way, spread evenly over its samples.
    PerLine glide {};
    // The glide depends on calls, not time: with lenNow 1000, target 1100 and 100 samples, each
    // sample adds 0.08, and smaller blocks glide faster in real time.
    for (size_t k = 0; k < (size_t) numLines; ++k)
        glide[k] = 0.08f * (lenTarget[k] - lenNow[k]) / (float) numSamples;

    // Equal-power wet and dry, which expects mix to lie within 0..1: mix 0.5 gives 0.707 for each.
    const float wet = std::sqrt (mix);
    const float dry = std::sqrt (1.0f - mix);

    for (int j = 0; j < numSamples; ++j)
    {
        const float inL = left[j];
        const float inR = right[j];

        // Written before it is read, so a predelay of 0 returns the current input.
        preL[preWrite] = inL;
        preR[preWrite] = inR;
        const float pL = preL[(preWrite - predelaySamples) & preMask];
        const float pR = preR[(preWrite - predelaySamples) & preMask];

        float eL = 0.0f, eR = 0.0f;
        for (size_t i = 0; i < (size_t) numEarly; ++i)
        {
            eL += preL[(preWrite - earlyDelayL[i]) & preMask] * earlyGainL[i];
            eR += preR[(preWrite - earlyDelayR[i]) & preMask] * earlyGainR[i];
        }

        // The left input runs through diffusers 0 to 3 and the right through 4 to 7.
        const float dL = diffuse (0, pL + 0.35f * eL);
        const float dR = diffuse (4, pR + 0.35f * eR);

        PerLine taps;
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            const float c = lfoCos[k], s = lfoSin[k];
            // Each LFO is rotated one step per sample; finishCall restores its length once per
            // call.
            lfoCos[k] = c * lfoStepCos[k] - s * lfoStepSin[k];
            lfoSin[k] = c * lfoStepSin[k] + s * lfoStepCos[k];
            lenNow[k] += glide[k];
            taps[k] = dsp::readDelay (fdnLine[k], fdnMask, fdnWrite, lenNow[k] + modSamples * lfoSin[k]);
        }

        PerLine feedback = taps;
        hadamard (feedback);

        float oL = 0.0f, oR = 0.0f;
        for (size_t m = 0; m < (size_t) numLines; ++m)
        {
            // The 1 / sqrt(8) scale makes the Hadamard mix orthonormal, so the loop loses energy
            // only through the damping gains.
            const float y = feedback[m] * hadamardScale;
            dampState[m] = dampGain[m] * y + dampPole[m] * dampState[m];
            lowState[m] += crossoverCoef * (y - lowState[m]);
            const float input = m < 4 ? dL : dR;
            fdnLine[m][fdnWrite] = dampState[m] + lowExtra[m] * lowState[m] + inputGain * inSign[m] * input;

            // The outputs tap the lines before the mixing matrix, each with its own sign per
            // channel.
            oL += outSignL[m] * taps[m];
            oR += outSignR[m] * taps[m];
        }
        oL = 0.5f * oL + earlyOutGain * eL;
        oR = 0.5f * oR + earlyOutGain * eR;

        // Subtracting a one-pole at lowCutHz gives the low cut, and a second one-pole at highCutHz
        // gives the high cut.
        lowCutL += lowCutCoef * (oL - lowCutL);
        lowCutR += lowCutCoef * (oR - lowCutR);
        highCutL += highCutCoef * ((oL - lowCutL) - highCutL);
        highCutR += highCutCoef * ((oR - lowCutR) - highCutR);

        // All three write indices advance only after every read and write for this sample.
        fdnWrite = (fdnWrite + 1) & fdnMask;
        diffWrite = (diffWrite + 1) & diffMask;
        preWrite = (preWrite + 1) & preMask;

        const float mid = 0.5f * (highCutL + highCutR);
        // Width scales only the side signal, so 1.1 widens the stereo image slightly.
        const float side = 0.5f * (highCutL - highCutR) * width;
        // The dry path uses the input as it was before the predelay write.
        left[j] = wet * (mid + side) + dry * inL;
        right[j] = wet * (mid - side) + dry * inR;
    }

    finishCall();
}

void SornEngine::finishCall() noexcept
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        const float length = std::sqrt (lfoCos[k] * lfoCos[k] + lfoSin[k] * lfoSin[k]);
        lfoCos[k] /= length;
        lfoSin[k] /= length;

        // Without input the decay filters would sink into subnormals.
        if (std::abs (dampState[k]) < stateFloor)
            dampState[k] = 0.0f;
        if (std::abs (lowState[k]) < stateFloor)
            lowState[k] = 0.0f;
    }
}

} // namespace ref
