#pragma once

#include "params/ParameterSpecs.h"

#include <array>
#include <functional>

namespace vl
{

// Every factory program as the value of each parameter, worked out once on the message thread so
// that the audio thread can apply a program from a MIDI program change without a look-up or an
// allocation. A program sets every parameter but the output level, which stays the player's: the
// parameters its preset lists to their values, the others to their defaults.
class ProgramTable
{
public:
    static constexpr int maxPrograms = 128; // as many as MIDI can choose

    // How a parameter holds a plain value: the normalised value it takes for it (clamped into its
    // range and snapped to its step), and the plain value that normalised value stands for.
    using ToNormalised = std::function<float (int parameter, float plain)>;
    using ToPlain = std::function<float (int parameter, float normalised)>;

    ProgramTable (const ToNormalised& toNormalised, const ToPlain& toPlain);

    int size() const noexcept { return numPrograms; }
    bool contains (int program) const noexcept { return (unsigned) program < (unsigned) numPrograms; }
    bool sets (int parameter) const noexcept { return parameter != outputParameter; }

    // For a program in the table and a parameter it sets.
    float normalised (int program, int parameter) const noexcept { return normalisedValues[(size_t) program][(size_t) parameter]; }
    float plain (int program, int parameter) const noexcept { return plainValues[(size_t) program][(size_t) parameter]; }

private:
    using Values = std::array<float, numParameters>;

    int numPrograms = 0;
    int outputParameter = -1;
    std::array<Values, maxPrograms> normalisedValues {};
    std::array<Values, maxPrograms> plainValues {};
};

} // namespace vl
