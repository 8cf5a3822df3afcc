/*
 * Splits Scala text into numbered lines and reads the single values those lines start with. Line
 * numbers count every line of the file, comments and blanks too, so error messages point where an
 * editor does. The number readers accept only the whole word in a narrow form and give nothing
 * rather than a partial or overflowing value.
 */
#include "tuning/ScalaText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view whiteSpace = " \t\r\f\v";

bool isComment (std::string_view line) noexcept
{
    const auto first = line.find_first_not_of (whiteSpace);
    return first != std::string_view::npos && line[first] == '!';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Takes a leading '+' or '-' off `word`, which from_chars would refuse, and says whether it was '-'.
bool takeSign (std::string_view& word) noexcept
{
    const bool negative = ! word.empty() && word.front() == '-';
    if (! word.empty() && (word.front() == '-' || word.front() == '+'))
        word.remove_prefix (1);
    return negative;
}
} // namespace

std::vector<ScalaLine> linesOfScalaText (std::string_view text)
{
    if (text.substr (0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix (byteOrderMark.size());

    std::vector<ScalaLine> lines;
    int number = 0;
    while (! text.empty())
    {
        // find gives npos on a last line with no newline, so end is clamped to the text's size; a
        // newline after the last line adds no empty line, so "a", newline, "b", newline gives two
        // lines numbered 1 and 2.
        const auto end = std::min (text.find ('\n'), text.size());
        auto line = text.substr (0, end);
        text.remove_prefix (std::min (end + 1, text.size()));
        ++number;

        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        if (! isComment (line))
            lines.push_back ({ line, number });
    }
    return lines;
}

bool isBlank (std::string_view line) noexcept
{
    return line.find_first_not_of (whiteSpace) == std::string_view::npos;
}

std::string_view leadingWord (std::string_view line) noexcept
{
    const auto first = line.find_first_not_of (whiteSpace);
    if (first == std::string_view::npos)
        return {};
    line.remove_prefix (first);
    return line.substr (0, line.find_first_of (whiteSpace));
}

std::optional<long long> readWholeNumber (std::string_view word) noexcept
{
    const bool negative = takeSign (word);
    if (word.empty() || ! std::all_of (word.begin(), word.end(), isDigit))
        return std::nullopt;

    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars (word.data(), word.data() + word.size(), magnitude);
    // from_chars reports values beyond unsigned 64 bits as out of range; magnitudes above the
    // signed maximum are refused too, so negating never overflows and -9223372036854775808 reads
    // as nothing.
    if (error != std::errc() || magnitude > (unsigned long long) std::numeric_limits<long long>::max())
        return std::nullopt;
    return negative ? -(long long) magnitude : (long long) magnitude;
}

std::optional<double> readDecimal (std::string_view word) noexcept
{
    const bool negative = takeSign (word);
    const auto digits = std::count_if (word.begin(), word.end(), isDigit);
    const auto points = std::count (word.begin(), word.end(), '.');
    // Exactly one point and at least one digit, with nothing else after the sign: "1.2.3", "." and
    // "1e3" are all refused before from_chars sees them.
    if (digits == 0 || points != 1 || (size_t) (digits + points) != word.size())
        return std::nullopt;

    double magnitude = 0.0;
    const auto [end, error] =
        std::from_chars (word.data(), word.data() + word.size(), magnitude, std::chars_format::fixed);
    if (error != std::errc() || ! std::isfinite (magnitude))
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

} // namespace vl
