#pragma once

#include "engine/expression/NoteExpression.h"
#include "engine/record/EngineParams.h"

#include <cstdint>
#include <limits>

namespace vl
{

// A unit phasor rotated once per sample stands in for sin/cos of an oscillator.
struct Phasor
{
    float re = 1.0f;
    float im = 0.0f;
};

// Values a voice works out once per 32-sample chunk.
struct ChunkControls
{
    float bellGate = 0.0f;       // the note's bell level (1 unless its timbre moved), 0 near Nyquist
    float pickupDrive = 0.0f;    // P
    float pickupOffset = 0.0f;   // Q
    float pickupScale = 0.0f;    // S: small displacements pass with gain 1
    float pickupBias = 0.0f;     // B: removes the curve's offset so silence gives 0
    float releaseMul = 1.0f;     // 1 while held or kept by the pedal
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
};

// One note of the modelled piano: a struck bar's fundamental, a detuned tonebar partial beating
// against it and a bell partial, through a saturating pickup; plus hammer noise, a 90 Hz thump
// and a key-release noise.
struct Voice
{
    static constexpr int chunkSize = 32;
    static constexpr float endThreshold = 0.0002f;

    bool active = false;
    bool held = false;
    bool sustained = false;
    int32_t note = -1;
    float tuningOffset = 0.0f; // semitones the tuning moves the key from equal temperament
    int32_t channel = 0; // the MIDI channel (0..15) that struck it: with MPE on, part of the note's name
    float sampleRate = 48000.0f;
    float velGain = 0.0f;
    float pan = 0.0f;

    Phasor phasorA, stepA; // fundamental
    Phasor phasorB, stepB; // tonebar partial
    Phasor phasorC, stepC; // bell partial
    Phasor phasorD, stepD; // thump

    float decayFund = 1.0f, decayBar = 1.0f, decayBell = 1.0f;
    float releaseFactor = 1.0f;
    float envFund = 0.0f, envBar = 0.0f, envBell = 0.0f;

    int32_t hammerLength = 0;
    int32_t hammerPos = 0;
    float hammerAmp = 0.0f;
    float hammerCoef = 0.0f;
    float hammerLp1 = 0.0f, hammerLp2 = 0.0f;

    float thumpAmp = 0.0f;
    float releaseNoiseAmp = 0.0f;
    float detuneCents = 0.0f;
    float driftPhase = 0.0f;
    float driftRate = 0.0f;
    uint32_t rngState = 0;

    // Bend, pressure and timbre of this note alone, gliding a chunk at a time.
    NoteExpression expression;

    // What the chunk update derives from inputs that rarely change (the note's detune and pan,
    // the tone and the note's bark, the rate), kept with the inputs they came from: worked out
    // again only when one of those changes, so every chunk still gets the same values.
    struct Derived
    {
        float detuneCents = std::numeric_limits<float>::quiet_NaN(), detuneRatio = 1.0f;
        float pan = std::numeric_limits<float>::quiet_NaN(), gainLeft = 0.0f, gainRight = 0.0f;
        float tone = std::numeric_limits<float>::quiet_NaN(), bark = 0.0f, pickupScale = 0.0f, pickupBias = 0.0f;
        float sampleRate = std::numeric_limits<float>::quiet_NaN();
        Phasor thumpStep;
    } derived;

    // Silences the voice at once and reseeds its generator, so voice `index` always replays the
    // same random sequence after a prepare.
    void prepare (float newSampleRate, int index) noexcept;

    // Strikes `key`, sounding `tuningOffset` semitones from where equal temperament puts it: the
    // bar's decay and bell follow the pitch it sounds, its place in the stereo field the key's.
    void start (int key, float velocity, const EngineParams& params, float tuningOffset = 0.0f) noexcept;
    void release (const EngineParams& params) noexcept;

    // Adds up to chunkSize samples into left/right. Runs the chunk's control-rate update first
    // and the end-of-chunk housekeeping after.
    void renderChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend) noexcept;

    // Loudness used to pick a voice to steal and to light the key in the editor.
    float level() const noexcept { return velGain * envFund; }

    ChunkControls updateForChunk (const EngineParams& params, float pitchBend) noexcept;
    void refreshDerived (const EngineParams& params, float bark) noexcept;

    // The hammer and key-release noise a chunk adds, sample by sample, drawn from the voice's
    // generator in the order the sample loop would draw them. Returns false, writing nothing,
    // when both are silent all chunk long.
    bool renderNoise (float* hammer, float* releaseNoise, int numSamples) noexcept;

    // Frees the voice once it has died away (the group loop has renormalised its phasors).
    void finishChunk() noexcept;

private:
    void advanceDrift() noexcept;
};

// Per-sample factor that brings a level down by 60 dB in `seconds`.
float decayPerSample (float seconds, float sampleRate) noexcept;

} // namespace vl
