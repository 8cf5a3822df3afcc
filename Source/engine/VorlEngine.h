#pragma once

#include "engine/EngineParams.h"
#include "engine/FadeSlot.h"
#include "engine/Voice.h"
#include "engine/effects/CouplingFilter.h"
#include "reverb/SornEngine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vl
{

// Second-order section, transposed direct form II, a0 = 1.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

// The instrument's signal path: 16 voices summed into stereo, then the output coupling, amp,
// phaser, tremolo/autopan, chorus, tape, room reverb and the output stage, in that fixed order.
// Plain data on purpose: the tests inspect the note and stage state.
class VorlEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numFadeSlots = 8;
    static constexpr float stageThreshold = 0.001f; // an effect at or below this amount is off

    EngineParams params;

    // Note state, changed through the note calls below.
    bool sustainDown = false;
    float pitchBend = 0.0f; // -1..1
    std::array<Voice, numVoices> voices {};

    // Sounds of restarted voices fading out; only the note-on's voice choice fills them.
    std::array<FadeSlot, numFadeSlots> fades {};
    int32_t fadeLength = 144; // samples a fade lasts: 3 ms at the prepared rate

    CouplingFilter coupling;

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
    bool chorusLineSilent = true; // every sample in both lines is zero

    // Tape
    std::vector<float> tapeL, tapeR;
    int32_t tapeMask = 0, tapeWrite = 0;
    float wowPhase = 0.0f, flutterPhase = 0.0f, tapeDrift = 0.0f;
    bool tapeOn = false;
    float tapeSatGain = 1.0f, ageCoef = 1.0f, ageL = 0.0f, ageR = 0.0f;
    float hissLp = 0.0f;
    uint32_t tapeRng = 0;

    sn::SornEngine reverb;

    // Silences every voice and every fade, and reseeds the voices for the rate.
    void prepareVoices (float sampleRate) noexcept;

    // Note handling. A note-on takes the voice already sounding its key, else a free one, else
    // the quietest (ties to the lowest index); a voice that was sounding fades out in a slot.
    void noteOn (int key, float velocity) noexcept;
    void noteOff (int key) noexcept;             // kept ringing while the pedal is down
    void setSustain (bool down) noexcept;        // lifting it releases the keys it kept
    void releaseAll() noexcept;                  // all notes off: every voice into its release
    Voice& chooseVoice (int key) noexcept;

    // Sizes and clears the delay lines and resets the effect state. Allocates: call only while
    // the audio thread is not running.
    void prepareEffects (float sampleRate);

    // Renders one stretch into left/right, overwriting them: voices, effects, reverb, output stage.
    void process (float* left, float* right, int numSamples) noexcept;

    // Derives every effect coefficient and the reverb configuration from `params`.
    void refreshCoefficients() noexcept;

    // Adds every active voice into left/right (which the caller has cleared), chunk by chunk.
    void renderVoices (float* left, float* right, int numSamples) noexcept;

    // The effect stages, one sample of both channels at a time, in chain order.
    void ampSample (float& left, float& right) noexcept;
    void ampBlock (float* left, float* right, int numSamples) noexcept; // the amp over a stretch
    void phaserSample (float& left, float& right) noexcept;
    void tremoloSample (float& left, float& right) noexcept;
    void chorusSample (float& left, float& right) noexcept;
    void tapeSample (float& left, float& right) noexcept;

    // True when no voice sounds and neither the effect chain nor the room holds anything but
    // zeros: process() then only moves the oscillators on, since silence would come out anyway.
    bool isResting() const noexcept { return ! anyVoiceSounding() && effectsAtRest() && reverb.isAtRest(); }

    // Soft clip of the output stage: unchanged below 0.9, never above 1 in magnitude.
    static float softClip (float v) noexcept;

private:
    bool anyVoiceSounding() const noexcept; // a voice or a fade
    void fadeOut (const Voice& voice) noexcept;
    void releaseVoice (Voice& voice) noexcept;
    static constexpr int groupSize = 4; // voices rendered side by side
    void renderActiveVoices (float* left, float* right, int length) noexcept;
    void renderFades (float* left, float* right, int length) noexcept;
    bool effectsAtRest() const noexcept;
    void advanceRestingEffects (int numSamples) noexcept;
    void noteChorusLine() noexcept;
    void settleAmp() noexcept;
    bool ampIsSilent() const noexcept;
    void processEffectSample (float& left, float& right) noexcept; // the stages after the amp
    void applyOutputStage (float* left, float* right, int numSamples) const noexcept;

    void refreshAmp() noexcept;
    void refreshTape() noexcept;
    void configureReverb() noexcept;
};

} // namespace vl
