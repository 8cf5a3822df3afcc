// The engine as first written: a plain scalar evaluation of every formula, kept unchanged as the
// reference the optimised engine is compared with, sample by sample. Used only by the tests.
// Do not optimise this copy.
#pragma once

#include "params/ParameterSpecs.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// ---- engine/Random.h

#include <cstdint>

namespace ref
{

// 32-bit xorshift (13, 17, 5). Every voice, the tape stage and the reverb's early-reflection
// layout draw from one of these, so a render is repeatable after a prepare.
inline float drawUniform (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f);
}

// Uniform noise in [-1, 1).
inline float drawNoise (uint32_t& state) noexcept
{
    return 2.0f * drawUniform (state) - 1.0f;
}

} // namespace ref

// ---- engine/Dsp.h

#include <cmath>
#include <cstdint>
#include <vector>

// Small building blocks shared by the voices and the effect stages.
namespace ref::dsp
{

inline constexpr float pi = 3.14159265f;
inline constexpr float twoPi = 6.2831853f;

// Coefficient c of the one-pole low-pass y += c * (x - y) with its corner at `hz`.
inline float onePoleCoef (float hz, float sampleRate) noexcept
{
    return 1.0f - std::exp (-twoPi * hz / sampleRate);
}

// Advances an oscillator phase in cycles and keeps it in [0, 1).
inline float advancePhase (float& phase, float increment) noexcept
{
    float p = phase + increment;
    if (p >= 1.0f)
        p -= 1.0f;
    phase = p;
    return p;
}

// Reads a power-of-two delay line `delay` samples behind index `written` (the sample just
// written), interpolating linearly between its two neighbours.
inline float readDelay (const float* line, int32_t mask, int32_t written, float delay) noexcept
{
    const float q = (float) (written + mask + 1) - delay;
    const auto i = (int32_t) q;
    const float f = q - (float) i;
    const float a = line[i & mask];
    const float b = line[(i + 1) & mask];
    return a + (b - a) * f;
}

inline float readDelay (const std::vector<float>& line, int32_t mask, int32_t written, float delay) noexcept
{
    return readDelay (line.data(), mask, written, delay);
}

} // namespace ref::dsp

// ---- engine/EngineParams.h


#include <array>

namespace ref
{

// Plain values of every control, in the units of the parameter table, copied from the host's
// parameters once per block. Fields bell..revDecay follow the parameter order.
struct EngineParams
{
    EngineParams() noexcept;

    float sampleRate = 48000.0f;

    float bell, bark, tone, hammer, tonebar, decay, release, velCurve, drift, spread, bendRange;
    float drive, bass, treble, warmth;
    float tremRate, tremDepth, tremStereo;
    float phMix, phRate, phFb;
    float chMix, chRate, chDepth;
    float wow, age, hiss, tapeSat;
    float revMix, revSize, revDecay;

    float outputGain = 1.0f; // from the last parameter, `output` in dB

    bool dirty = true; // set by every push; the engine re-derives its coefficients and clears it
};

// The 32 parameters this engine knows; the instrument's later ones come after them.
inline constexpr int numParameters = 32;

// The record's field for each parameter but the last (`output`, which becomes outputGain),
// in parameter order.
inline constexpr int numPlainFields = numParameters - 1;

inline constexpr std::array<float EngineParams::*, numPlainFields> plainFields {
    &EngineParams::bell,     &EngineParams::bark,     &EngineParams::tone,       &EngineParams::hammer,
    &EngineParams::tonebar,  &EngineParams::decay,    &EngineParams::release,    &EngineParams::velCurve,
    &EngineParams::drift,    &EngineParams::spread,   &EngineParams::bendRange,  &EngineParams::drive,
    &EngineParams::bass,     &EngineParams::treble,   &EngineParams::warmth,     &EngineParams::tremRate,
    &EngineParams::tremDepth, &EngineParams::tremStereo, &EngineParams::phMix,   &EngineParams::phRate,
    &EngineParams::phFb,     &EngineParams::chMix,    &EngineParams::chRate,     &EngineParams::chDepth,
    &EngineParams::wow,      &EngineParams::age,      &EngineParams::hiss,       &EngineParams::tapeSat,
    &EngineParams::revMix,   &EngineParams::revSize,  &EngineParams::revDecay,
};

inline constexpr int outputParameterIndex = numParameters - 1;

// Writes parameter `index` (host order) as a plain value: a field, or outputGain for `output`.
void setPlainValue (EngineParams& params, int index, float plainValue) noexcept;

} // namespace ref

// ---- engine/Voice.h


#include <cstdint>

namespace ref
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
    float bellGate = 0.0f;       // 1 while the bell partial stays clear of Nyquist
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

    // Silences the voice at once and reseeds its generator, so voice `index` always replays the
    // same random sequence after a prepare.
    void prepare (float newSampleRate, int index) noexcept;

    void start (int key, float velocity, const EngineParams& params) noexcept;
    void release (const EngineParams& params) noexcept;

    // Adds up to chunkSize samples into left/right. Runs the chunk's control-rate update first
    // and the end-of-chunk housekeeping after.
    void renderChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend) noexcept;

    // The same for a voice fading out in a slot: min(numSamples, fadeLeft) samples, each scaled
    // by fadeLeft / fadeLength after fadeLeft has counted down by one.
    void renderFadingChunk (float* left, float* right, int numSamples, const EngineParams& params, float pitchBend,
                            int32_t& fadeLeft, int32_t fadeLength) noexcept;

    // Loudness used to pick a voice to steal and to light the key in the editor.
    float level() const noexcept { return velGain * envFund; }

    ChunkControls updateForChunk (const EngineParams& params, float pitchBend) noexcept;

private:
    void advanceDrift() noexcept;
    float nextSample (const ChunkControls& controls) noexcept;
    void finishChunk() noexcept;
};

// Per-sample factor that brings a level down by 60 dB in `seconds`.
float decayPerSample (float seconds, float sampleRate) noexcept;

} // namespace ref

// ---- reverb/SornEngine.h

#include <array>
#include <cstdint>
#include <vector>

namespace ref
{

// Stereo room reverb: per channel an input line giving pre-delay and twelve early reflections and
// a chain of four all-pass diffusers, then an eight-line feedback delay network with a Hadamard
// matrix, modulated fractional delays and three-band decay filters, a wet low and high cut,
// stereo width and an equal-power mix.
class SornEngine
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 8; // four a channel: 0..3 left, 4..7 right
    static constexpr int numEarly = 12;

    SornEngine() = default;

    // The lines are views into `memory`: a copy would point into the original.
    SornEngine (const SornEngine&) = delete;
    SornEngine& operator= (const SornEngine&) = delete;

    // Settings the owner writes between calls. When it changes one that shapes the room it sets
    // needsRebuild; width and mix act from the next call without a rebuild.
    float sampleRate = 48000.0f;
    float size = 0.5f;
    float decay = 2.0f;
    float predelayMs = 0.0f;
    float diffusion = 0.0f;
    float earlyLevel = 0.0f;
    float hfRatio = 1.0f;
    float lfRatio = 1.0f;
    float lowCutHz = 10.0f;
    float highCutHz = 20000.0f;
    float modDepth = 0.0f;
    float modRate = 0.0f;
    float width = 1.0f;
    float mix = 0.0f;
    bool needsRebuild = true;

    // Sample store: one allocation holds every line; the lines are views into it.
    std::vector<float> memory;
    std::array<float*, numLines> fdnLine {};
    std::array<float*, numDiffusers> diffLine {};
    float* preL = nullptr;
    float* preR = nullptr;
    int32_t fdnMask = 0, diffMask = 0, preMask = 0;
    int32_t fdnWrite = 0, diffWrite = 0, preWrite = 0;

    // Derived by the rebuild, and running state.
    using PerLine = std::array<float, numLines>;
    PerLine lenNow {};      // gliding delay lengths, samples; negative = not yet set
    PerLine lenTarget {};
    PerLine dampState {}, lowState {};
    PerLine dampPole {}, dampGain {}, lowExtra {};
    PerLine lfoCos {}, lfoSin {}, lfoStepCos {}, lfoStepSin {};
    PerLine outSignL {}, outSignR {}, inSign {};
    float crossoverCoef = 0.0f, inputGain = 0.0f, modSamples = 0.0f;
    std::array<int32_t, numDiffusers> diffLength {};
    std::array<float, 4> diffGain {};
    int32_t predelaySamples = 0;
    std::array<int32_t, numEarly> earlyDelayL {}, earlyDelayR {};
    std::array<float, numEarly> earlyGainL {}, earlyGainR {};
    float earlyOutGain = 0.0f;
    float lowCutCoef = 0.0f, highCutCoef = 0.0f;
    float lowCutL = 0.0f, lowCutR = 0.0f, highCutL = 0.0f, highCutR = 0.0f;

    // Sizes and clears the store and resets the running state. The only allocation.
    void prepare (float newSampleRate);

    // Carries out a pending rebuild, then reverberates the stretch in place.
    void process (float* left, float* right, int numSamples) noexcept;

private:
    void bindViews() noexcept;
    void rebuild() noexcept;
    void rebuildLines (float fs) noexcept;
    void rebuildDiffusers (float fs) noexcept;
    void rebuildEarlyReflections (float fs) noexcept;
    float diffuse (int first, float input) noexcept;
    void finishCall() noexcept;
};

} // namespace ref

// ---- engine/VorlEngine.h


#include <array>
#include <cstdint>
#include <vector>

namespace ref
{

// Second-order section, transposed direct form II, a0 = 1.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

// The instrument's signal path: 16 voices summed into stereo, then amp, phaser, tremolo/autopan,
// chorus, tape, room reverb and the output stage, in that fixed order.
// Plain data on purpose: the processor drives the note state directly and the tests inspect it.
class VorlEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr float stageThreshold = 0.001f; // an effect at or below this amount is off

    EngineParams params;

    // Note state, written by the processor's event handling.
    bool sustainDown = false;
    float pitchBend = 0.0f; // -1..1
    std::array<Voice, numVoices> voices {};

    // Fade slots: the sound of a voice that a note-on took over, fading out over fadeLength.
    struct FadeSlot
    {
        Voice voice;
        int32_t fadeLeft = 0; // 0: free
    };
    static constexpr int numFadeSlots = 8;
    std::array<FadeSlot, numFadeSlots> fades {};
    int32_t fadeLength = 144;

    // Output coupling: y = (x - x1) + R y1 on each channel of the dry voice sum.
    float couplingPole = 0.0f;
    float couplingInL = 0.0f, couplingOutL = 0.0f, couplingInR = 0.0f, couplingOutR = 0.0f;

    // Amp
    Biquad bassL, bassR, trebleL, trebleR;
    float warmthCoef = 1.0f, warmthL = 0.0f, warmthR = 0.0f;
    float driveGain = 1.0f, driveOffset = 0.0f, driveNorm = 1.0f;

    // Phaser
    std::array<float, 4> phaserL {}, phaserR {};
    float phaserFbL = 0.0f, phaserFbR = 0.0f;
    float phaserPhase = 0.0f, phaserInc = 0.0f;

    // Tremolo / autopan
    float tremPhase = 0.0f, tremInc = 0.0f;

    // Chorus
    std::vector<float> chorusL, chorusR;
    int32_t chorusMask = 0, chorusWrite = 0;
    float chorusPhase = 0.0f, chorusInc = 0.0f;

    // Tape
    std::vector<float> tapeL, tapeR;
    int32_t tapeMask = 0, tapeWrite = 0;
    float wowPhase = 0.0f, flutterPhase = 0.0f, tapeDrift = 0.0f;
    bool tapeOn = false;
    float tapeSatGain = 1.0f, ageCoef = 1.0f, ageL = 0.0f, ageR = 0.0f;
    float hissLp = 0.0f;
    uint32_t tapeRng = 0;

    SornEngine reverb;

    // Silences every voice and reseeds it for the rate.
    void prepareVoices (float sampleRate) noexcept;

    // Sizes and clears the delay lines and resets the effect state. Allocates: call only while
    // the audio thread is not running.
    void prepareEffects (float sampleRate);

    // Renders one stretch into left/right, overwriting them: voices, effects, reverb, output stage.
    void process (float* left, float* right, int numSamples) noexcept;

    // Note handling: voice choice (retrigger, free, steal) with fades, key up, pedal, all off.
    void noteOn (int key, float velocity) noexcept;
    void noteOff (int key) noexcept;
    void setSustain (bool down) noexcept;
    void releaseAll() noexcept;

    // Derives every effect coefficient and the reverb configuration from `params`.
    void refreshCoefficients() noexcept;

    // The effect stages, one sample of both channels at a time, in chain order.
    void ampSample (float& left, float& right) noexcept;
    void phaserSample (float& left, float& right) noexcept;
    void tremoloSample (float& left, float& right) noexcept;
    void chorusSample (float& left, float& right) noexcept;
    void tapeSample (float& left, float& right) noexcept;

    // Soft clip of the output stage: unchanged below 0.9, never above 1 in magnitude.
    static float softClip (float v) noexcept;

private:
    void renderVoices (float* left, float* right, int numSamples) noexcept;
    void processEffectSample (float& left, float& right) noexcept;
    void applyOutputStage (float* left, float* right, int numSamples) const noexcept;

    void refreshAmp() noexcept;
    void refreshTape() noexcept;
    void configureReverb() noexcept;
};

} // namespace ref
