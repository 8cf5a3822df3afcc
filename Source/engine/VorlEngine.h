#pragma once

#include "engine/expression/ChannelExpression.h"
#include "engine/expression/MpeZones.h"
#include "engine/glide/ParamGlide.h"
#include "engine/record/EngineParams.h"
#include "engine/room/Room.h"
#include "engine/stages/Amp.h"
#include "engine/stages/Chorus.h"
#include "engine/stages/CouplingFilter.h"
#include "engine/stages/Phaser.h"
#include "engine/stages/Tape.h"
#include "engine/stages/Tremolo.h"
#include "engine/tempo/Transport.h"
#include "engine/voices/FadeSlot.h"
#include "engine/voices/Voice.h"
#include "tuning/KeyTuning.h"

#include <array>
#include <cstdint>

namespace vl
{

// The whole instrument without a framework: notes in, stereo out. Up to 64 voices, sixteen unless
// told (and the fade slots of restarted ones) summed into stereo, then the chain in its fixed order: output
// coupling, amp, phaser, tremolo/autopan, chorus, tape, room and the output stage.
// Plain data on purpose: the tests inspect the note state and every stage.
class VorlEngine
{
public:
    static constexpr int maxVoices = 64; // all held from the start: a polyphony change never allocates
    static constexpr int defaultPolyphony = 16;
    static constexpr int numFadeSlots = 8;

    // What the host asks for. The engine plays `live()`, which follows it: at once while nothing
    // sounds, else in a 20 ms glide, so a control that jumps while notes ring never clicks.
    EngineParams params;
    ParamGlide glide;
    const EngineParams& live() const noexcept { return glide.live; }

    // The pitch of every key, equal temperament unless told; a key the tuning leaves out stays
    // silent. A new tuning applies to the notes struck after it.
    KeyTuning keyTuning;
    void setKeyTuning (const KeyTuning& tuning) noexcept { keyTuning = tuning; }

    // Note state, changed through the note calls below.
    bool sustainDown = false;
    float pitchBend = 0.0f; // -1..1: the pitch wheel of every channel, or with MPE on of the masters
    std::array<Voice, maxVoices> voices {};

    // Per-note controllers of each MIDI channel; only MPE member channels use them.
    std::array<ChannelExpression, MpeZones::numChannels> channels {};

    // Voices past the polyphony that still sounded when it was lowered: each plays on where it is
    // for a fade (fadeLength samples) whose samples left stand here, 0 for every other voice.
    std::array<int32_t, maxVoices> dropLeft {};

    // Sounds of restarted voices fading out; only the note-on's voice choice fills them.
    std::array<FadeSlot, numFadeSlots> fades {};
    int32_t fadeLength = 144; // samples a fade lasts: 3 ms at the prepared rate

    // Voices rendered side by side: eight where the processor has AVX2, else four. Both give
    // the same result; the tests set 4 to check that.
    int laneWidth = 4;

    // The song as the host last told it, and the last usable tempo it gave (120 BPM until it
    // gives one), which synced LFOs run at while the song stands still.
    Transport song;
    double tempo = 120.0;

    VorlEngine() noexcept;

    // The chain, in signal order.
    CouplingFilter coupling;
    Amp amp;
    Phaser phaser;
    Tremolo tremolo;
    Chorus chorus;
    Tape tape;
    Room room;

    // Silences every voice and every fade, and reseeds the voices for the rate.
    void prepareVoices (float sampleRate) noexcept;

    // Sizes and clears the delay lines and resets the chain's state. Allocates: call only while
    // the audio thread is not running.
    void prepareEffects (float sampleRate);

    // One three-byte channel message: note on and off, polyphonic key pressure, the sustain pedal
    // (64), all sound off and all notes off (120, 123), the pitch wheel, and registered parameters
    // 0 and 6 (CC 101/100, 6, 38); anything else is ignored. Data bytes are 0..127.
    // With MPE off every channel plays every note alike (omni) and channel pressure is ignored;
    // registered parameter 6 on channel 1 or 16 sets a zone and so switches MPE on or off. With
    // MPE on a note is its key and its channel. A member channel's pitch wheel, channel pressure
    // and CC 74 act on its notes alone, and parameter 0 there sets the member bend range; master
    // channels play as every channel does with MPE off. The pedal and all notes off act on every
    // note from any channel.
    void handleMidi (uint8_t status, uint8_t data1, uint8_t data2) noexcept;

    // Note handling. A note-on takes the voice already sounding its key (with MPE on, its key on
    // the same channel), else a free one, else the quietest (ties to the lowest index); a voice
    // that was sounding fades out in a slot. `channel` is 0..15.
    void noteOn (int key, float velocity, int channel = 0) noexcept;
    void noteOff (int key, int channel = 0) noexcept;  // kept ringing while the pedal is down
    void setSustain (bool down) noexcept;              // lifting it releases the keys it kept
    void releaseAll() noexcept;                        // all notes off: every voice into its release
    Voice& chooseVoice (int key, int channel = 0) noexcept; // among the first polyphony() voices, none dropping

    // Key pressure (0..1) on the held note of `key` (with MPE on, of `key` on `channel`): raises
    // that note's bark from the knob's setting toward its full amount.
    void setKeyPressure (int key, int channel, float pressure) noexcept;

    // The MPE zones (all members 0: MPE off). A change centres every channel's per-note
    // controllers and the pitch wheel, and glides every note's bend, pressure and timbre back to
    // neutral, so no note keeps a bend it can no longer be sent. The same zones change nothing.
    void setMpe (const MpeZones& zones) noexcept;
    const MpeZones& mpe() const noexcept { return mpeZones; }

    // How many voices notes may take (1 to 64): voices past a lowered count fade out in 3 ms.
    void setPolyphony (int voiceCount) noexcept;
    int polyphony() const noexcept { return voicesInPlay; }

    // The voices that can be sounding: those in play, and while any drops, all of them.
    int voicesToScan() const noexcept { return dropping > 0 ? maxVoices : voicesInPlay; }

    // Where the song stands at the start of the next stretch, before each host block. Synced
    // LFOs take its tempo, and while it plays its position, at the next process().
    void setTransport (const Transport& transport) noexcept;

    // Renders one stretch into left/right, overwriting them: voices, chain, room, output stage.
    void process (float* left, float* right, int numSamples) noexcept;

    // Derives every stage's coefficients and the room's settings from `live()`.
    void refreshCoefficients() noexcept;

    // The record applies at once, as it does while nothing sounds: for tools and tests that set
    // it and then drive the stages themselves.
    void applyParamsNow() noexcept;

    // A control or a stage's switch is still moving: the engine then works a control chunk at a time.
    bool isGliding() const noexcept;

    // Adds every sounding voice and fade into left/right (which the caller has cleared).
    void renderVoices (float* left, float* right, int numSamples) noexcept;

    // True when nothing sounds and no stage holds anything but zeros: process() then only moves
    // the oscillators on, since silence would come out anyway.
    bool isResting() const noexcept { return ! anyVoiceSounding() && chainAtRest() && room.isAtRest(); }

private:
    static constexpr int maxLaneWidth = 8;
    int voicesInPlay = defaultPolyphony;
    int dropping = 0; // voices with a drop fade running
    bool songMoved = false; // a transport arrived that the LFOs have not followed yet
    MpeZones mpeZones;
    float memberBendCents = 0.0f; // the fine part of the member bend range, 0..0.99 semitones

    bool anyVoiceSounding() const noexcept; // a voice or a fade
    bool chainAtRest() const noexcept;
    void takeNewTargets() noexcept;
    void followSong() noexcept;
    void runChain (float* left, float* right, int numSamples) noexcept;
    void processGliding (float* left, float* right, int numSamples) noexcept;
    void glideChain (float* left, float* right, int numSamples, const EngineParams& from) noexcept;
    void restChain (int numSamples) noexcept;

    bool isNote (const Voice& voice, int key, int channel) const noexcept;
    float memberBendRange() const noexcept { return (float) mpeZones.memberBendRange + memberBendCents; }
    void takeController (int channel, int controller, int value) noexcept;
    void takeRegisteredParameter (int channel, const RpnParser::Value& value) noexcept;
    void changeZones (const MpeZones& zones) noexcept;
    void setMemberBend (int channel, float bend) noexcept;
    void setMemberPressure (int channel, float pressure) noexcept;
    void setMemberTimbre (int channel, float timbre) noexcept;
    template <typename Change>
    void changeHeldNotes (int channel, Change&& change) noexcept;

    void fadeOut (const Voice& voice) noexcept;
    void releaseVoice (Voice& voice) noexcept;
    void renderActiveVoices (float* left, float* right, int length) noexcept;
    void renderFades (float* left, float* right, int length) noexcept;
};

} // namespace vl
