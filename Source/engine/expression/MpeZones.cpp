#include "engine/expression/MpeZones.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr int lowerMaster = 0;
constexpr int upperMaster = MpeZones::numChannels - 1;

// The most members a zone keeps beside the other's `members`: both masters take a channel each, so
// two zones share the fourteen between them; a zone alone may take the other's master too.
int roomBeside (int members) noexcept
{
    return members > 0 ? std::max (0, MpeZones::numChannels - 2 - members) : MpeZones::maxMembers;
}
} // namespace

bool MpeZones::isMember (int channel) const noexcept
{
    if (channel > lowerMaster && channel <= lowerMaster + lowerMembers)
        return true;
    return channel < upperMaster && channel >= upperMaster - upperMembers;
}

void MpeZones::configure (int channel, int members) noexcept
{
    const int count = std::clamp (members, 0, maxMembers);
    if (channel == lowerMaster)
    {
        lowerMembers = count;
        upperMembers = std::clamp (upperMembers, 0, roomBeside (count));
    }
    else if (channel == upperMaster)
    {
        upperMembers = count;
        lowerMembers = std::clamp (lowerMembers, 0, roomBeside (count));
    }
    else
    {
        return;
    }
    memberBendRange = defaultMemberBendRange;
}

MpeZones MpeZones::sanitised() const noexcept
{
    MpeZones zones;
    zones.lowerMembers = std::clamp (lowerMembers, 0, maxMembers);
    zones.upperMembers = std::clamp (upperMembers, 0, roomBeside (zones.lowerMembers));
    zones.memberBendRange = std::clamp (memberBendRange, 0, maxBendRange);
    return zones;
}

} // namespace vl
