#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vl
{

// Reads the number at the start of `text` (after spaces; "+", "-", decimals, exponents, "inf" and
// "nan" allowed) without regard to the locale, and says how many characters it used. No number:
// nothing. Exponents too large for a double read as infinity or zero, never as undefined behaviour.
std::optional<double> readLeadingNumber (std::string_view text, size_t& used);

// The leading integer of `text` ("12abc" is 12), clamped to the int range; 0 when there is none.
int readLeadingInt (std::string_view text);

} // namespace vl
