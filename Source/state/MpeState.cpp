/*
 * Moves MPE zone settings between MpeZones and three integer attributes on a saved state's root,
 * and packs them into one int so they can be held in an atomic.
 */
#include "state/MpeState.h"

#include <optional>

namespace vl
{

namespace
{
constexpr const char* lowerAttribute = "mpeLower";
constexpr const char* upperAttribute = "mpeUpper";
constexpr const char* bendRangeAttribute = "mpeBendRange";

// The attribute's value when it is a plain whole number from 0 to `highest`; `absent` when the
// state has no such attribute; nothing otherwise.
std::optional<int> takeCount (juce::ValueTree& state, const char* attribute, int highest, int absent)
{
    if (! state.hasProperty (attribute))
        return absent;
    const auto text = state.getProperty (attribute).toString();
    // The attribute is removed before validation, so even a bad value does not stay in the state.
    state.removeProperty (attribute, nullptr);
    // Two digits at most, so the value is 0 to 99 before the highest check.
    if (text.isEmpty() || text.length() > 2 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const int value = text.getIntValue();
    return value <= highest ? std::optional<int> (value) : std::nullopt;
}
} // namespace

void writeMpe (const MpeZones& zones, juce::ValueTree& state)
{
    const auto setOrRemove = [&state] (const char* attribute, bool write, int value) {
        if (write)
            state.setProperty (attribute, value, nullptr);
        else
            state.removeProperty (attribute, nullptr);
    };
    const bool on = zones.isOn();
    setOrRemove (lowerAttribute, on && zones.lowerMembers != 0, zones.lowerMembers);
    setOrRemove (upperAttribute, on && zones.upperMembers != 0, zones.upperMembers);
    setOrRemove (bendRangeAttribute, on && zones.memberBendRange != MpeZones::defaultMemberBendRange, zones.memberBendRange);
}

MpeZones readMpe (juce::ValueTree& state)
{
    const auto lower = takeCount (state, lowerAttribute, MpeZones::maxMembers, 0);
    const auto upper = takeCount (state, upperAttribute, MpeZones::maxMembers, 0);
    const auto bendRange = takeCount (state, bendRangeAttribute, MpeZones::maxBendRange, MpeZones::defaultMemberBendRange);
    // All three attributes are taken before this test, so one bad attribute still leaves none
    // behind.
    if (! (lower && upper && bendRange))
        return {};

    const MpeZones zones { *lower, *upper, *bendRange };
    // Zones that are off, or that sanitised would change, restore as MPE off.
    return zones.isOn() && zones.sanitised() == zones ? zones : MpeZones {};
}

int packMpe (const MpeZones& zones) noexcept
{
    // Lower members go in bits 0 to 3, upper members in bits 4 to 7, and the bend range from bit 8
    // up: lower 15, upper 0 and range 48 pack to 12303.
    return zones.lowerMembers | zones.upperMembers << 4 | zones.memberBendRange << 8;
}

MpeZones unpackMpe (int packed) noexcept
{
    // Unpacking 12303 gives 15, 0 and 48. The round trip holds only while each member count fits
    // in four bits.
    return { packed & 15, (packed >> 4) & 15, packed >> 8 };
}

} // namespace vl
