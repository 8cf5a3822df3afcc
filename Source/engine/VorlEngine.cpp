#include "engine/VorlEngine.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/Processor.h"
#include "engine/stages/OutputStage.h"
#include "engine/voices/VoiceGroup.h"

#include <algorithm>
#include <cmath>

namespace vl
{

VorlEngine::VorlEngine() noexcept : laneWidth (dsp::processorHasAvx2() ? 8 : 4) {}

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
    coupling.prepare (sampleRate);
    amp.prepare();
    phaser.prepare();
    tremolo.prepare();
    chorus.prepare (sampleRate);
    tape.prepare (sampleRate);
    room.prepare (sampleRate);
}

void VorlEngine::refreshCoefficients() noexcept
{
    amp.refresh (params);
    phaser.refresh (params);
    tremolo.refresh (params);
    chorus.refresh (params);
    tape.refresh (params);
    room.refresh (params);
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
        room.process (left, right, numSamples);
        return;
    }

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // Never prepared: the delay lines are empty, so stay silent rather than touch them.
    if (! chorus.isPrepared())
        return;

    if (! anyVoiceSounding() && chainAtRest())
    {
        restChain (numSamples);
    }
    else
    {
        renderVoices (left, right, numSamples);
        runChain (left, right, numSamples);
    }

    // A room at rest leaves the silence as it is, and the output stage maps silence to silence.
    if (! room.process (left, right, numSamples))
        OutputStage::process (left, right, numSamples, params.outputGain);
}

// Stage after stage over the whole stretch: no stage feeds an earlier one and the record does
// not change within a stretch, so this is the order of the per-sample chain's results.
void VorlEngine::runChain (float* left, float* right, int numSamples) noexcept
{
    coupling.process (left, right, numSamples);
    amp.process (left, right, numSamples, params);
    phaser.process (left, right, numSamples, params);
    tremolo.process (left, right, numSamples, params);
    chorus.process (left, right, numSamples, params);
    tape.process (left, right, numSamples, params);

    chorus.noteSilence (! anyVoiceSounding() && coupling.isAtRest() && amp.isAtRest(), params);
}

bool VorlEngine::anyVoiceSounding() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; })
           || std::any_of (fades.begin(), fades.end(), [] (const FadeSlot& f) { return f.busy(); });
}

// Silence in, silence out: true when, with nothing sounding, every running stage would turn
// silence into silence and keep its state at zero. A stage that is off keeps what it froze with.
bool VorlEngine::chainAtRest() const noexcept
{
    return tape.isAtRest() && coupling.isAtRest() && amp.isAtRest() && phaser.isAtRest (params) && chorus.isAtRest (params);
}

// While the chain rests nothing is computed; what moves on by itself moves on exactly as the
// stages would move it.
void VorlEngine::restChain (int numSamples) noexcept
{
    phaser.rest (numSamples, params);
    tremolo.rest (numSamples, params);
    chorus.rest (numSamples, params);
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

namespace
{
void renderGroup (int laneWidth, Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                  int length, const GroupFade* fade = nullptr) noexcept
{
    if (laneWidth == 8)
        renderWideVoiceGroup (voices, controls, count, left, right, length, fade);
    else
        renderVoiceGroup (voices, controls, count, left, right, length, fade);
}
} // namespace

// One chunk of the active voices in index order, a group of them at a time, one per SIMD lane.
void VorlEngine::renderActiveVoices (float* left, float* right, int length) noexcept
{
    std::array<Voice*, maxLaneWidth> group {};
    std::array<ChunkControls, maxLaneWidth> controls {};
    int count = 0;

    const auto flush = [&] {
        renderGroup (laneWidth, group.data(), controls.data(), count, left, right, length);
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
        if (count == laneWidth)
            flush();
    }
    if (count > 0)
        flush();
}

// One chunk of the busy fade slots in slot order, after the voices. A slot is free once its fade
// has run out, or earlier when its voice dies away by itself.
void VorlEngine::renderFades (float* left, float* right, int length) noexcept
{
    std::array<FadeSlot*, maxLaneWidth> slots {};
    std::array<Voice*, maxLaneWidth> group {};
    std::array<ChunkControls, maxLaneWidth> controls {};
    std::array<int32_t, maxLaneWidth> samplesLeft {};
    int count = 0;

    const auto flush = [&] {
        const GroupFade fade { samplesLeft.data(), fadeLength };
        renderGroup (laneWidth, group.data(), controls.data(), count, left, right, length, &fade);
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
        if (count == laneWidth)
            flush();
    }
    if (count > 0)
        flush();
}

} // namespace vl
