/*
 * Reads the leading number or integer of a text without the locale. The sign is taken by hand
 * because std::from_chars accepts no leading plus.
 */
#include "params/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace vl
{

std::optional<double> readLeadingNumber (std::string_view text, size_t& used)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
        ++start;

    bool negative = false;
    size_t digits = start;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        negative = text[digits++] == '-';

    // A second sign, as in "+-5", would otherwise reach from_chars and be read as part of the
    // number.
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        return std::nullopt;

    double value = 0.0;
    const auto* first = text.data() + digits;
    const auto* last = text.data() + text.size();
    const auto [end, error] = std::from_chars (first, last, value);
    // Out of range is not a failure here: from_chars still moves end past the number, leaving
    // value unset, and the value is set below.
    if (end == first || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;

    if (error == std::errc::result_out_of_range)
    {
        // Find whether it overflowed or underflowed from the sign of the exponent.
        const std::string_view number (first, (size_t) (end - first));
        const auto e = number.find_first_of ("eE");
        // "1e-400" has a minus after the e and reads as 0, while "1e400" reads as HUGE_VAL, which
        // is infinity.
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }

    // The count runs from the start of text, so it includes the skipped whitespace and the sign.
    used = (size_t) (end - text.data());
    return negative ? -value : value;
}

int readLeadingInt (std::string_view text)
{
    size_t i = 0;
    // Only spaces and tabs are skipped here, not line breaks.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long> (value * 10 + (text[i] - '0'), (long long) INT_MAX + 1);

    value = negative ? -value : value;
    return (int) std::clamp<long long> (value, INT_MIN, INT_MAX);
}

} // namespace vl
