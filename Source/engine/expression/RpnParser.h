#pragma once

namespace vl
{

// One channel's registered parameter numbers as controllers send them: CC 101 and 100 choose the
// parameter, CC 6 sets its value's coarse part and CC 38 its fine part. 127/127 (the null
// parameter) and a non-registered choice (CC 99, 98) leave no parameter chosen, so stray data
// entry is ignored.
class RpnParser
{
public:
    static constexpr int none = -1;

    // A value that data entry set: the parameter (MSB * 128 + LSB) and both data bytes.
    struct Value
    {
        int parameter = none;
        int msb = 0;
        int lsb = 0;
        bool fine = false; // set by CC 38: the coarse part came earlier
    };

    // Takes one controller. Returns true, filling `value`, when it entered data for the chosen
    // parameter; false for any other controller.
    bool take (int controller, int data, Value& value) noexcept;

    void reset() noexcept { *this = {}; }

private:
    int parameterMsb = 127, parameterLsb = 127;
    int dataMsb = 0;
};

} // namespace vl
