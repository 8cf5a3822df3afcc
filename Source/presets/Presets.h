#pragma once

#include <utility>
#include <vector>

namespace vl
{

// A factory program: the parameters it sets, as plain values, on top of the defaults.
struct Preset
{
    const char* name;
    const char* description;
    std::vector<std::pair<const char*, float>> values; // (parameter ID, plain value), in order
};

// The 26 factory programs, in program order. Built on first use, read-only afterwards.
const std::vector<Preset>& presets();

} // namespace vl
