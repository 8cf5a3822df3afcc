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
    for (int i = 0; i < maxVoices; ++i)
        voices[(size_t) i].prepare (sampleRate, i);
    dropLeft.fill (0);
    dropping = 0;

    for (auto& slot : fades)
        slot.fadeLeft = 0;
    fadeLength = (int32_t) std::max (1L, std::lround (0.003 * (double) sampleRate));
    glide.prepare (sampleRate);
}

void VorlEngine::prepareEffects (float sampleRate)
{
    coupling.prepare (sampleRate);
    amp.prepare (sampleRate);
    phaser.prepare();
    tremolo.prepare();
    chorus.prepare (sampleRate);
    tape.prepare (sampleRate);
    room.prepare (sampleRate);

    // Nothing sounds after a prepare: the record applies at once.
    applyParamsNow();
    params.dirty = true;
}

void VorlEngine::refreshCoefficients() noexcept
{
    const auto& p = live();
    amp.refresh (p);
    phaser.refresh (p, tempo);
    tremolo.refresh (p, tempo);
    chorus.refresh (p);
    tape.refresh (p);
    room.refresh (p);
}

void VorlEngine::applyParamsNow() noexcept
{
    params.dirty = false;
    glide.snapTo (params);
    refreshCoefficients();
    amp.curve.snap (amp.driving);
}

bool VorlEngine::isGliding() const noexcept
{
    return glide.isMoving() || amp.isFading() || chorus.isFading() || tape.isFading() || room.isFading();
}

// New values from the host: the same ones keep everything as it is; while the engine rests they
// apply at once, else they start a glide.
void VorlEngine::takeNewTargets() noexcept
{
    params.dirty = false;
    if (glide.differsFrom (params))
    {
        if (! isResting())
        {
            glide.retarget (params);
            return;
        }
        applyParamsNow();
        return;
    }
    refreshCoefficients();
}

void VorlEngine::setTransport (const Transport& transport) noexcept
{
    constexpr double slowestTempo = 1.0, fastestTempo = 1000.0;
    song = transport;
    song.playing = transport.playing && std::isfinite (transport.ppq);
    if (transport.bpm >= slowestTempo && transport.bpm <= fastestTempo)
        tempo = transport.bpm;
    songMoved = true;
}

// A synced LFO runs at the song's tempo from here on, and while the song plays starts the stretch
// where its position puts it; a free one is left as it is.
void VorlEngine::followSong() noexcept
{
    songMoved = false;
    phaser.followSong (live(), song, tempo);
    tremolo.followSong (live(), song, tempo);
}

void VorlEngine::process (float* left, float* right, int numSamples) noexcept
{
    if (params.dirty)
        takeNewTargets();
    if (songMoved)
        followSong();

    if (numSamples < 1)
    {
        room.process (left, right, numSamples, live());
        return;
    }

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // Never prepared: the delay lines are empty, so stay silent rather than touch them.
    if (! chorus.isPrepared())
        return;

    if (isGliding())
    {
        processGliding (left, right, numSamples);
        return;
    }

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
    if (! room.process (left, right, numSamples, live()))
        OutputStage::process (left, right, numSamples, live().outputGain);
}

// A control chunk at a time: the live record moves on by the chunk, the coefficients follow at
// its end, and every gain, mix and depth moves from its value before the chunk at each sample.
// When neither the room nor the output level is part of the glide, those two run over the whole
// stretch at once, as they do with every control still.
void VorlEngine::processGliding (float* left, float* right, int numSamples) noexcept
{
    using P = EngineParams;
    const bool lastStagesStill = ! (glide.moves (&P::revMix) || glide.moves (&P::revSize) || glide.moves (&P::revDecay)
                                    || glide.moves (&P::outputGain) || room.isFading());

    for (int start = 0; start < numSamples; start += Voice::chunkSize)
    {
        const int length = std::min (Voice::chunkSize, numSamples - start);
        const EngineParams from = live();
        glide.advance (length);
        refreshCoefficients();

        float* l = left + start;
        float* r = right + start;
        renderVoices (l, r, length);
        glideChain (l, r, length, from);
        if (! lastStagesStill)
        {
            room.glide (l, r, length, from, live());
            OutputStage::glide (l, r, length, from.outputGain, live().outputGain);
        }
    }

    if (lastStagesStill && ! room.process (left, right, numSamples, live()))
        OutputStage::process (left, right, numSamples, live().outputGain);
}

// The stages before the room, while the record glides across the stretch.
void VorlEngine::glideChain (float* left, float* right, int numSamples, const EngineParams& from) noexcept
{
    const auto& to = live();
    coupling.process (left, right, numSamples);
    amp.glide (left, right, numSamples, to);
    phaser.glide (left, right, numSamples, from, to);
    tremolo.glide (left, right, numSamples, from, to);
    chorus.glide (left, right, numSamples, from, to);
    tape.glide (left, right, numSamples, from, to);
    chorus.noteSilence (! anyVoiceSounding() && coupling.isAtRest() && amp.isAtRest(), to);
}

// Stage after stage over the whole stretch: no stage feeds an earlier one and the record does
// not change within a stretch, so this is the order of the per-sample chain's results.
void VorlEngine::runChain (float* left, float* right, int numSamples) noexcept
{
    const auto& p = live();
    coupling.process (left, right, numSamples);
    amp.process (left, right, numSamples, p);
    phaser.process (left, right, numSamples, p);
    tremolo.process (left, right, numSamples, p);
    chorus.process (left, right, numSamples, p);
    tape.process (left, right, numSamples, p);

    chorus.noteSilence (! anyVoiceSounding() && coupling.isAtRest() && amp.isAtRest(), p);
}

bool VorlEngine::anyVoiceSounding() const noexcept
{
    return std::any_of (voices.begin(), voices.begin() + voicesToScan(), [] (const Voice& v) { return v.active; })
           || std::any_of (fades.begin(), fades.end(), [] (const FadeSlot& f) { return f.busy(); });
}

// Silence in, silence out: true when, with nothing sounding, every running stage would turn
// silence into silence and keep its state at zero. A stage that is off keeps what it froze with.
bool VorlEngine::chainAtRest() const noexcept
{
    return tape.isAtRest() && coupling.isAtRest() && amp.isAtRest() && phaser.isAtRest (live()) && chorus.isAtRest (live());
}

// While the chain rests nothing is computed; what moves on by itself moves on exactly as the
// stages would move it.
void VorlEngine::restChain (int numSamples) noexcept
{
    phaser.rest (numSamples, live());
    tremolo.rest (numSamples, live());
    chorus.rest (numSamples, live());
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
    if constexpr (dsp::wideLanesBuilt)
        if (laneWidth == 8)
            return renderWideVoiceGroup (voices, controls, count, left, right, length, fade);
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

    for (size_t k = 0; k < (size_t) voicesInPlay; ++k)
    {
        auto& voice = voices[k];
        if (! voice.active || (dropping > 0 && dropLeft[k] > 0))
            continue;
        controls[(size_t) count] = voice.updateForChunk (live(), pitchBend);
        group[(size_t) count++] = &voice;
        if (count == laneWidth)
            flush();
    }
    if (count > 0)
        flush();
}

// One chunk of the busy fade slots in slot order, after the voices, then of the voices dropping
// out past a lowered polyphony. A fade ends once its count has run out, or earlier when its voice
// dies away by itself; a dropped voice is then free.
void VorlEngine::renderFades (float* left, float* right, int length) noexcept
{
    std::array<int32_t*, maxLaneWidth> fadeLeft {};
    std::array<Voice*, maxLaneWidth> group {};
    std::array<ChunkControls, maxLaneWidth> controls {};
    std::array<int32_t, maxLaneWidth> samplesLeft {};
    int count = 0;

    const auto flush = [&] {
        const GroupFade fade { samplesLeft.data(), fadeLength };
        renderGroup (laneWidth, group.data(), controls.data(), count, left, right, length, &fade);
        for (size_t k = 0; k < (size_t) count; ++k)
        {
            auto& voice = *group[k];
            auto& remaining = *fadeLeft[k];
            voice.finishChunk();
            remaining = voice.active ? remaining - std::min (length, remaining) : 0;
            voice.active = remaining > 0; // a dropped voice is free again; a slot's copy is done
        }
        count = 0;
    };
    const auto add = [&] (Voice& voice, int32_t& remaining) {
        controls[(size_t) count] = voice.updateForChunk (live(), pitchBend);
        samplesLeft[(size_t) count] = remaining;
        group[(size_t) count] = &voice;
        fadeLeft[(size_t) count++] = &remaining;
        if (count == laneWidth)
            flush();
    };

    for (auto& slot : fades)
        if (slot.busy())
            add (slot.voice, slot.fadeLeft);
    if (dropping > 0)
        for (size_t k = 0; k < voices.size(); ++k)
            if (dropLeft[k] > 0)
                add (voices[k], dropLeft[k]);
    if (count > 0)
        flush();

    if (dropping > 0)
        dropping = (int) std::count_if (dropLeft.begin(), dropLeft.end(), [] (int32_t n) { return n > 0; });
}

} // namespace vl
