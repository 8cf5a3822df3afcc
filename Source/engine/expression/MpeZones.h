#pragma once

namespace vl
{

// How an MPE controller shares the sixteen channels out (channel indices 0..15 here, channel 1
// being index 0). The lower zone's master is channel 1 and its members 2 up to 1 + lowerMembers;
// the upper zone's master is channel 16 and its members 15 down to 16 - upperMembers. A channel
// in neither zone is played as a master. With no member in either zone MPE is off and every
// channel plays every note alike.
struct MpeZones
{
    static constexpr int numChannels = 16;
    static constexpr int maxMembers = 15;
    static constexpr int defaultMemberBendRange = 48; // semitones either way
    static constexpr int maxBendRange = 96;

    int lowerMembers = 0;
    int upperMembers = 0;
    int memberBendRange = defaultMemberBendRange;

    bool isOn() const noexcept { return lowerMembers > 0 || upperMembers > 0; }

    // What most controllers send: the lower zone with all fifteen members.
    static MpeZones standard() noexcept { return { maxMembers, 0, defaultMemberBendRange }; }

    bool operator== (const MpeZones& other) const noexcept
    {
        return lowerMembers == other.lowerMembers && upperMembers == other.upperMembers
               && memberBendRange == other.memberBendRange;
    }
    bool operator!= (const MpeZones& other) const noexcept { return ! (*this == other); }

    // A member channel carries one note's bend, pressure and timbre; any other channel's
    // messages act on every note.
    bool isMember (int channel) const noexcept;
    bool isMaster (int channel) const noexcept { return ! isMember (channel); }

    // The configuration message of the master `channel` (0 or 15) giving its zone `members`
    // channels: that zone is reset to it and the other zone shrinks until they no longer
    // overlap; the member bend range goes back to its default. Other channels are ignored.
    void configure (int channel, int members) noexcept;

    // In range whatever it was set to: counts 0..15 that leave the zones apart, a bend range
    // 0..96.
    MpeZones sanitised() const noexcept;
};

} // namespace vl
