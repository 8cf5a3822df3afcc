// One note played on its own: key pressure raises that note's bark and no other's, an MPE
// controller's notes each take their own bend, member channels take their own bend range, the
// master's pedal holds them all, and nothing of it changes a sound that nobody moves.
#include "engine/FlushToZero.h"
#include "engine/VorlEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr float fs = 48000.0f;
constexpr int block = 256;
constexpr double pi = 3.14159265358979323846;

long at (float seconds) { return (long) (seconds * fs); }

// The block starting at sample t holds the moment `seconds`.
bool arrives (long t, float seconds) { return at (seconds) >= t && at (seconds) < t + block; }

double hzOf (double key) { return 440.0 * std::exp2 ((key - 69.0) / 12.0); }

// A prepared engine at 48 kHz that holds its pitch (no drift) and keeps every note in the
// middle (no spread), so one note's left channel is its whole sound at its exact key.
struct Player
{
    std::unique_ptr<vl::VorlEngine> engine = std::make_unique<vl::VorlEngine>();

    explicit Player (float bark = 0.3f)
    {
        engine->params.sampleRate = fs;
        engine->params.drift = 0.0f;
        engine->params.spread = 0.0f;
        engine->params.bark = bark;
        engine->prepareVoices (fs);
        engine->prepareEffects (fs);
    }

    void send (int status, int data1, int data2) { engine->handleMidi ((uint8_t) status, (uint8_t) data1, (uint8_t) data2); }

    // Registered parameter `parameter` on `channel` (0..15), data entry MSB then LSB.
    void registered (int channel, int parameter, int msb, int lsb = 0)
    {
        send (0xB0 | channel, 101, parameter >> 7);
        send (0xB0 | channel, 100, parameter & 127);
        send (0xB0 | channel, 6, msb);
        send (0xB0 | channel, 38, lsb);
    }

    void switchMpeOn() { registered (0, 6, 15); }

    void bend (int channel, int value14) { send (0xE0 | channel, value14 & 127, value14 >> 7); }

    // The voices alone, left channel: what the notes themselves sound, before any stage. `act`
    // runs before each block.
    std::vector<float> voices (float seconds, const std::function<void (long)>& act = [] (long) {})
    {
        std::vector<float> out, left (block), right (block);
        for (long done = 0; done < at (seconds); done += block)
        {
            act (done);
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            engine->renderVoices (left.data(), right.data(), block);
            out.insert (out.end(), left.begin(), left.end());
        }
        return out;
    }

    // The whole instrument, left channel, with `act` run before each block as a host would.
    std::vector<float> play (float seconds, const std::function<void (long)>& act)
    {
        const FlushToZero flushToZero;
        std::vector<float> out ((size_t) at (seconds)), right ((size_t) at (seconds));
        for (long t = 0; t < at (seconds); t += block)
        {
            act (t);
            engine->process (out.data() + t, right.data() + t, (int) std::min<long> (block, at (seconds) - t));
        }
        return out;
    }
};

// Level of `hz` in x[from, to) under a Hann window (Goertzel).
double levelAt (const std::vector<float>& x, long from, long to, double hz)
{
    const double coeff = 2.0 * std::cos (2.0 * pi * hz / fs);
    const double span = (double) (to - from - 1);
    double s1 = 0.0, s2 = 0.0;
    for (long i = from; i < to; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) (i - from) / span);
        const double s = (double) x[(size_t) i] * window + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The loudest frequency between lowHz and highHz, to a quarter hertz.
double loudestBetween (const std::vector<float>& x, long from, long to, double lowHz, double highHz)
{
    double best = lowHz, bestLevel = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += 0.25)
        if (const double level = levelAt (x, from, to, hz); level > bestLevel)
            best = hz, bestLevel = level;
    return best;
}

// The pickup's growl: harmonics two to four against the fundamental.
double growl (const std::vector<float>& x, double f0)
{
    const long from = at (0.1f), to = at (0.6f);
    double harmonics = 0.0;
    for (int h = 2; h <= 4; ++h)
        harmonics += levelAt (x, from, to, h * f0);
    return harmonics / levelAt (x, from, to, f0);
}

float largestStep (const std::vector<float>& x, long from, long to)
{
    float largest = 0.0f;
    for (long i = std::max (from, 1L); i < to; ++i)
        largest = std::max (largest, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}

// Two notes far apart whose harmonics stay clear of each other's: 110 Hz and 587 Hz.
constexpr int lowKey = 45, highKey = 74;

struct PressureCase
{
    const char* name;
    bool mpe;
    int lowChannel, highChannel; // where the two notes are struck
    int status, data1;           // the pressure message on the low note, its value following
};

const PressureCase pressureCases[] = {
    { "key pressure, MPE off", false, 0, 0, 0xA0, lowKey },
    { "key pressure on the master, MPE on", true, 0, 0, 0xA0, lowKey },
    { "channel pressure on a member channel", true, 1, 2, 0xD1, 127 },
};

} // namespace

TEST (Expression, PressureRaisesTheBarkOfItsOwnNoteAndNoOther)
{
    for (const auto& c : pressureCases)
    {
        SCOPED_TRACE (c.name);
        double lowGrowl[2] {}, highGrowl[2] {}, highLevel[2] {};
        for (const bool pressed : { false, true })
        {
            Player player;
            if (c.mpe)
                player.switchMpeOn();
            player.send (0x90 | c.lowChannel, lowKey, 110);
            player.send (0x90 | c.highChannel, highKey, 110);
            if (pressed)
                player.send (c.status | c.lowChannel, c.data1, 127);
            const auto out = player.voices (0.6f);
            lowGrowl[pressed] = growl (out, hzOf (lowKey));
            highGrowl[pressed] = growl (out, hzOf (highKey));
            highLevel[pressed] = levelAt (out, at (0.1f), at (0.6f), hzOf (highKey));
        }

        EXPECT_GT (lowGrowl[1], 1.5 * lowGrowl[0]) << "the pressed note growls more";
        EXPECT_NEAR (highGrowl[1], highGrowl[0], 0.01 * highGrowl[0]) << "its neighbour as before";
        EXPECT_NEAR (highLevel[1], highLevel[0], 0.001 * highLevel[0]);
    }
}

TEST (Expression, PressureKeepsTheNotesSmallSignalLevel)
{
    // The pickup's scale follows the pressed bark, so a soft note keeps its loudness and only
    // the curve's bend (its growl) grows.
    double level[2] {};
    for (const bool pressed : { false, true })
    {
        Player player;
        player.send (0x90, lowKey, 20);
        if (pressed)
            player.send (0xA0, lowKey, 127);
        const auto out = player.voices (0.6f);
        level[pressed] = levelAt (out, at (0.1f), at (0.6f), hzOf (lowKey));
    }
    EXPECT_NEAR (level[1], level[0], 0.05 * level[0]);
}

TEST (Expression, EachMpeNoteTakesItsOwnBendWhileTheOtherHoldsItsPitch)
{
    Player player;
    player.switchMpeOn();
    ASSERT_EQ (player.engine->mpe(), vl::MpeZones::standard());

    // A bend and a touch of pressure on channel 2 before its note: it starts there.
    player.bend (1, 8192 + 8192 / 4); // +12 of 48 semitones
    player.send (0xD1, 40, 0);
    player.send (0x91, 57, 100);
    player.send (0x92, 64, 100);
    auto out = player.voices (0.4f);
    EXPECT_NEAR (loudestBetween (out, 0, at (0.4f), 380.0, 500.0), hzOf (69), 1.0) << "bent from its first sample";
    EXPECT_NEAR (loudestBetween (out, 0, at (0.4f), 300.0, 360.0), hzOf (64), 1.0);
    EXPECT_LT (levelAt (out, 0, at (0.4f), hzOf (57)), 0.01 * levelAt (out, 0, at (0.4f), hzOf (69)));

    // Then back down by seven semitones, and CC 74 moved, while the other note is left alone.
    player.bend (1, 8192 + 8192 * 5 / 48);
    player.send (0xB1, 74, 120);
    out = player.voices (0.5f);
    EXPECT_NEAR (loudestBetween (out, at (0.1f), at (0.5f), 250.0, 300.0), hzOf (62), 1.0);
    EXPECT_NEAR (loudestBetween (out, at (0.1f), at (0.5f), 300.0, 360.0), hzOf (64), 1.0);
}

TEST (Expression, TheSameKeyOnTwoMemberChannelsIsTwoNotes)
{
    Player player;
    player.switchMpeOn();
    player.send (0x91, 60, 100);
    player.send (0x92, 60, 100);
    player.send (0x81, 60, 0);
    player.voices (0.05f);

    int held = 0, released = 0;
    for (const auto& voice : player.engine->voices)
        if (voice.active && voice.note == 60)
            (voice.held ? held : released) += 1;
    EXPECT_EQ (held, 1) << "channel 3's note still down";
    EXPECT_EQ (released, 1) << "channel 2's note let go";
}

struct BendRangeCase
{
    const char* name;
    int rpnChannel, msb, lsb; // registered parameter 0 sent there
    int bendChannel, bend14;
    double semitones; // expected offset of the note struck on channel 2
};

const BendRangeCase bendRangeCases[] = {
    { "member range 12, full up", 1, 12, 0, 1, 16383, 12.0 * 8191.0 / 8192.0 },
    { "member range 2.5 from another member, full down", 5, 2, 50, 1, 0, -2.5 },
    { "range sent to the master is ignored: its wheel keeps bendRange", 0, 12, 0, 0, 16383, 2.0 * 8191.0 / 8192.0 },
    { "range sent to the master is ignored: members keep 48", 0, 12, 0, 1, 8192 + 8192 / 16, 3.0 },
};

TEST (Expression, MemberBendRangeComesFromRegisteredParameterZeroOnAMemberChannel)
{
    for (const auto& c : bendRangeCases)
    {
        SCOPED_TRACE (c.name);
        Player player;
        player.engine->params.bendRange = 2.0f;
        player.switchMpeOn();
        player.registered (c.rpnChannel, 0, c.msb, c.lsb);
        player.send (0x91, 57, 100);
        player.bend (c.bendChannel, c.bend14);
        const auto out = player.voices (0.4f);

        const double expected = hzOf (57.0 + c.semitones);
        EXPECT_NEAR (loudestBetween (out, at (0.1f), at (0.4f), 100.0, 500.0), expected, 0.5);
    }
}

TEST (Expression, TheConfigurationMessageSetsAndShrinksTheZones)
{
    Player player;
    EXPECT_FALSE (player.engine->mpe().isOn());

    player.registered (15, 6, 4); // upper zone alone: members 15 down to 12
    EXPECT_EQ (player.engine->mpe(), (vl::MpeZones { 0, 4, 48 }));
    player.registered (0, 6, 12); // the lower zone takes 2..13 and the upper shrinks to 2
    EXPECT_EQ (player.engine->mpe(), (vl::MpeZones { 12, 2, 48 }));
    EXPECT_TRUE (player.engine->mpe().isMember (12));
    EXPECT_TRUE (player.engine->mpe().isMember (13));
    EXPECT_FALSE (player.engine->mpe().isMember (15));

    player.registered (1, 0, 24); // the member range, which a new configuration resets
    EXPECT_EQ (player.engine->mpe().memberBendRange, 24);
    player.registered (0, 6, 15);
    EXPECT_EQ (player.engine->mpe(), vl::MpeZones::standard());

    player.registered (0, 6, 0);
    EXPECT_FALSE (player.engine->mpe().isOn());

    // Data entry after the null parameter, or on a non-master channel, changes nothing.
    player.send (0xB0, 101, 127);
    player.send (0xB0, 100, 127);
    player.send (0xB0, 6, 15);
    player.registered (5, 6, 15);
    EXPECT_FALSE (player.engine->mpe().isOn());
}

TEST (Expression, SwitchingMpeOffLeavesNoNoteBentOrStuck)
{
    Player player;
    player.switchMpeOn();
    player.send (0x91, 57, 100);
    player.bend (1, 16383);
    player.voices (0.1f);

    player.engine->setMpe ({});
    EXPECT_FALSE (player.engine->mpe().isOn());
    const auto out = player.voices (0.3f);
    EXPECT_NEAR (loudestBetween (out, at (0.1f), at (0.3f), 150.0, 500.0), hzOf (57), 1.0) << "back at its key";

    // Omni again: its note-off from any channel lets it go.
    player.send (0x85, 57, 0);
    for (const auto& voice : player.engine->voices)
        EXPECT_FALSE (voice.active && voice.held);
}

TEST (Expression, TheMastersPedalHoldsEveryMemberNote)
{
    double level[2] {};
    for (const bool pedal : { false, true })
    {
        Player player;
        player.engine->params.release = 0.05f;
        player.switchMpeOn();
        if (pedal)
            player.send (0xB0, 64, 127);
        for (int n = 0; n < 3; ++n)
            player.send (0x91 + n, 60 + 4 * n, 100);
        player.voices (0.1f);
        for (int n = 0; n < 3; ++n)
            player.send (0x81 + n, 60 + 4 * n, 0);
        const auto out = player.voices (0.5f);
        level[pedal] = levelAt (out, at (0.3f), at (0.5f), hzOf (64));

        int kept = 0;
        for (const auto& voice : player.engine->voices)
            kept += voice.active && voice.sustained;
        EXPECT_EQ (kept, pedal ? 3 : 0);

        player.send (0xB0, 64, 0);
        for (const auto& voice : player.engine->voices)
            EXPECT_FALSE (voice.sustained) << "lifting the pedal lets them go";
    }
    EXPECT_GT (level[1], 100.0 * level[0]);
}

struct NeutralCase
{
    const char* name;
    bool mpe;
    std::vector<std::array<int, 3>> messages; // sent after the chord's note-ons
};

TEST (Expression, MessagesThatMoveNothingLeaveTheSoundBitForBit)
{
    const NeutralCase cases[] = {
        { "key pressure of 0 with MPE off", false, { { 0xA0, 60, 0 }, { 0xA3, 64, 0 } } },
        { "channel pressure and CC 74 with MPE off", false, { { 0xD0, 100, 0 }, { 0xD4, 50, 0 }, { 0xB2, 74, 10 } } },
        { "a bend range with MPE off", false, { { 0xB1, 101, 0 }, { 0xB1, 100, 0 }, { 0xB1, 6, 24 } } },
        { "MPE notes nobody moves", true, {} },
    };

    // The chord on channels 1, 2 and 3: with MPE on, master and member notes alike.
    const auto render = [] (bool mpe, const std::vector<std::array<int, 3>>& messages) {
        Player player;
        if (mpe)
            player.switchMpeOn();
        return player.play (0.8f, [&] (long t) {
            if (t == 0)
                for (int n = 0; n < 3; ++n)
                    player.send (0x90 + n, 60 + 4 * n, 100);
            if (arrives (t, 0.2f))
                for (const auto& m : messages)
                    player.send (m[0], m[1], m[2]);
            if (arrives (t, 0.5f))
                for (int n = 0; n < 3; ++n)
                    player.send (0x80 + n, 60 + 4 * n, 0);
        });
    };

    const auto untouched = render (false, {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = render (c.mpe, c.messages);
        EXPECT_TRUE (std::equal (out.begin(), out.end(), untouched.begin()));
    }
}

struct JumpCase
{
    const char* name;
    int status;
    int controller; // none: the value is the message's first data byte
    int there, back; // the value the jumps go to, and back from
};

constexpr int none = -1;

// A per-note value that jumps is heard as a glide, not as a click: the largest step while it
// glides stays near the note's own steps at either value. The glide moves a chunk at a time, as
// the controls' glide does, so a full jump of the pickup's drive under a loud low note still
// shows its chunks (about 2.5 times the note's own step); at once it is 8 to 60 times.
TEST (Expression, APerNoteJumpGlidesWithoutZipper)
{
    const JumpCase jumps[] = {
        { "pressure", 0xD1, none, 127, 0 },
        { "CC 74 up", 0xB1, 74, 127, 64 },
        { "CC 74 down", 0xB1, 74, 0, 64 },
    };
    const long jumpAt[] = { 10 * block, 20 * block, 30 * block, 40 * block }; // block starts, 53 ms apart
    const long settle = at (0.025f);

    for (const auto& jump : jumps)
    {
        SCOPED_TRACE (jump.name);
        std::vector<float> out[2];
        for (const bool jumping : { false, true })
        {
            // A low key held long, so its bell still rings through every jump.
            Player player (0.0f);
            player.engine->params.bell = 1.0f;
            player.engine->params.decay = 2.0f;
            player.switchMpeOn();
            out[jumping] = player.voices (0.3f, [&] (long t) {
                if (t == 0)
                    player.send (0x91, 33, 127);
                for (int n = 0; n < 4; ++n)
                    if (jumping && t == jumpAt[n])
                    {
                        const int value = n % 2 == 0 ? jump.there : jump.back;
                        if (jump.controller == none)
                            player.send (jump.status, value, 0);
                        else
                            player.send (jump.status, jump.controller, value);
                    }
            });
        }

        for (int n = 0; n < 4; ++n)
        {
            SCOPED_TRACE (n % 2 == 0 ? "there" : "back");
            const long t = jumpAt[n];
            const float ownStep = std::max ({ largestStep (out[0], t, t + settle), largestStep (out[1], t - settle, t),
                                              largestStep (out[1], t + settle, t + 2 * settle) });
            EXPECT_LE (largestStep (out[1], t, t + settle), 3.0f * ownStep);
        }
    }
}
