#include "engine/VorlEngine.h"

#include "engine/Dsp.h"
#include "engine/VoiceGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
// Smallest power of two that holds `samples` (at least 1).
int32_t powerOfTwoAtLeast (int32_t samples) noexcept
{
    int32_t size = 1;
    while (size < samples)
        size <<= 1;
    return size;
}

// Resizes a delay line to the power of two that holds `seconds`, zeroed; returns its mask.
int32_t sizeDelayLine (std::vector<float>& line, float seconds, float sampleRate)
{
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
    fadeLength = (int32_t) std::max (1L, std::lround (0.003 * (double) sampleRate));
}

void VorlEngine::prepareEffects (float sampleRate)
{
    chorusMask = sizeDelayLine (chorusL, 0.05f, sampleRate);
    sizeDelayLine (chorusR, 0.05f, sampleRate);
    tapeMask = sizeDelayLine (tapeL, 0.06f, sampleRate);
    sizeDelayLine (tapeR, 0.06f, sampleRate);
    tapeWrite = 0;
    chorusWrite = 0;
    chorusLineSilent = true;

    coupling.prepare (sampleRate);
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
    tapeRng = 0xBEEF;
}

void VorlEngine::refreshCoefficients() noexcept
{
    const float fs = params.sampleRate;

    refreshAmp();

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

    if (numSamples < 1)
    {
        reverb.process (left, right, numSamples);
        return;
    }

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // Never prepared: the delay lines are empty, so stay silent rather than touch them.
    if (chorusL.empty() || tapeL.empty())
        return;

    if (! anyVoiceSounding() && effectsAtRest())
    {
        advanceRestingEffects (numSamples);
    }
    else
    {
        renderVoices (left, right, numSamples);
        coupling.process (left, right, numSamples);

        // The amp over the whole stretch, then the rest sample by sample: no stage feeds an
        // earlier one, so the order of the work does not change a result.
        ampBlock (left, right, numSamples);
        for (int j = 0; j < numSamples; ++j)
            processEffectSample (left[j], right[j]);

        settleAmp();
        noteChorusLine();
    }

    // A room at rest leaves the silence as it is, and the output stage maps silence to silence.
    if (! reverb.process (left, right, numSamples))
        applyOutputStage (left, right, numSamples);
}

bool VorlEngine::anyVoiceSounding() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; })
           || std::any_of (fades.begin(), fades.end(), [] (const FadeSlot& f) { return f.busy(); });
}

// Silence in, silence out: true when, with no voice sounding, every running stage would turn
// silence into silence and keep its state at zero. The tape is never at rest (its drift and hiss
// draw noise at every sample); a stage that is off keeps whatever state it froze with.
bool VorlEngine::effectsAtRest() const noexcept
{
    if (tapeOn || ! coupling.isAtRest() || ! ampIsSilent())
        return false;

    if (params.phMix > stageThreshold
        && ! (dsp::allZero (phaserL.data(), phaserL.size()) && dsp::allZero (phaserR.data(), phaserR.size()) && phaserFbL == 0.0f && phaserFbR == 0.0f))
        return false;

    return params.chMix <= stageThreshold || chorusLineSilent;
}

// While the chain rests nothing is computed; what moves on by itself moves on exactly as the
// per-sample stages would move it: the running stages' phases and the chorus's write position.
void VorlEngine::advanceRestingEffects (int numSamples) noexcept
{
    if (params.phMix > stageThreshold)
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (phaserPhase, phaserInc);

    if (params.tremDepth > stageThreshold)
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (tremPhase, tremInc);

    if (params.chMix > stageThreshold)
    {
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (chorusPhase, chorusInc);
        chorusWrite = (chorusWrite + numSamples) & chorusMask;
    }
}

// After a computed stretch in which the chorus ran: its line is known silent only once every
// sample in it is zero, which is worth looking for only when nothing else is sounding.
void VorlEngine::noteChorusLine() noexcept
{
    if (params.chMix <= stageThreshold)
        return;

    chorusLineSilent = ! anyVoiceSounding() && warmthL == 0.0f && warmthR == 0.0f && dsp::allZero (chorusL.data(), chorusL.size())
                       && dsp::allZero (chorusR.data(), chorusR.size());
}

void VorlEngine::renderVoices (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += Voice::chunkSize)
    {
        const int length = std::min (Voice::chunkSize, numSamples - start);
        renderActiveVoices (left + start, right + start, length);
        renderFades (left + start, right + start, length);
    }
}

// One chunk of the active voices in index order, four at a time, one per SIMD lane.
void VorlEngine::renderActiveVoices (float* left, float* right, int length) noexcept
{
    std::array<Voice*, groupSize> group {};
    std::array<ChunkControls, groupSize> controls {};
    int count = 0;

    const auto flush = [&] {
        renderVoiceGroup (group.data(), controls.data(), count, left, right, length);
        for (int k = 0; k < count; ++k)
            group[(size_t) k]->finishChunk();
        count = 0;
    };

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;
        controls[(size_t) count] = voice.updateForChunk (params, pitchBend);
        group[(size_t) count++] = &voice;
        if (count == groupSize)
            flush();
    }
    if (count > 0)
        flush();
}

// One chunk of the busy fade slots in slot order, after the voices. A slot is free once its fade
// has run out, or earlier when its voice dies away by itself.
void VorlEngine::renderFades (float* left, float* right, int length) noexcept
{
    std::array<FadeSlot*, groupSize> slots {};
    std::array<Voice*, groupSize> group {};
    std::array<ChunkControls, groupSize> controls {};
    std::array<int32_t, groupSize> samplesLeft {};
    int count = 0;

    const auto flush = [&] {
        const GroupFade fade { samplesLeft.data(), fadeLength };
        renderVoiceGroup (group.data(), controls.data(), count, left, right, length, &fade);
        for (int k = 0; k < count; ++k)
        {
            auto& slot = *slots[(size_t) k];
            slot.voice.finishChunk();
            slot.fadeLeft = slot.voice.active ? slot.fadeLeft - std::min (length, slot.fadeLeft) : 0;
        }
        count = 0;
    };

    for (auto& slot : fades)
    {
        if (! slot.busy())
            continue;
        controls[(size_t) count] = slot.voice.updateForChunk (params, pitchBend);
        samplesLeft[(size_t) count] = slot.fadeLeft;
        group[(size_t) count] = &slot.voice;
        slots[(size_t) count++] = &slot;
        if (count == groupSize)
            flush();
    }
    if (count > 0)
        flush();
}

void VorlEngine::processEffectSample (float& left, float& right) noexcept
{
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
    if (magnitude < 0.9f)
        return v;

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

} // namespace vl
