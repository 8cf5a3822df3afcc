/*
 * Turns one channel's controller changes into registered-parameter data entries: the select
 * controllers store the parameter bytes, an NRPN select sets the null pair, and data entry reports
 * a value only while a parameter is chosen.
 */
#include "engine/expression/RpnParser.h"

namespace vl
{

namespace
{
constexpr int controllerDataEntryMsb = 6;
constexpr int controllerDataEntryLsb = 38;
constexpr int controllerNrpnLsb = 98;
constexpr int controllerNrpnMsb = 99;
constexpr int controllerRpnLsb = 100;
constexpr int controllerRpnMsb = 101;
constexpr int nullByte = 127;
} // namespace

bool RpnParser::take (int controller, int data, Value& value) noexcept
{
    switch (controller)
    {
        case controllerRpnMsb:
            parameterMsb = data;
            return false;
        case controllerRpnLsb:
            parameterLsb = data;
            return false;
        case controllerNrpnMsb:
        case controllerNrpnLsb:
            // Data entry now belongs to a parameter this instrument does not have.
            parameterMsb = parameterLsb = nullByte;
            return false;
        case controllerDataEntryMsb:
        case controllerDataEntryLsb:
            break;
        default:
            return false;
    }

    // Only the full null pair blocks data; a single byte of 127 still counts as a chosen
    // parameter.
    if (parameterMsb == nullByte && parameterLsb == nullByte)
        return false;

    const bool fine = controller == controllerDataEntryLsb;
    if (! fine)
        dataMsb = data;
    // A fine entry repeats the last coarse byte: on parameter 0/0, CC 6 = 12 and then CC 38 = 50
    // yield (0, 12, 0) and then (0, 12, 50, fine).
    value = { parameterMsb * 128 + parameterLsb, dataMsb, fine ? data : 0, fine };
    return true;
}

} // namespace vl
