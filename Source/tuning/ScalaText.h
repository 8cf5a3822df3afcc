#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vl
{

// What the Scala scale (.scl) and keyboard mapping (.kbm) files share: plain text lines, '!' to
// start a comment line, one value at the start of each line and any words after it ignored.

struct ScalaLine
{
    std::string_view text;
    int number; // counted from 1, as an editor shows it, for error messages
};

// The lines of a Scala file that are not comments, blank ones included (a scale's description
// may be empty). A UTF-8 byte-order mark and the carriage returns of CRLF line ends are dropped.
std::vector<ScalaLine> linesOfScalaText (std::string_view text);

bool isBlank (std::string_view line) noexcept;

// The value at the start of a line: leading white space skipped, up to the next white space.
std::string_view leadingWord (std::string_view line) noexcept;

// A whole number written as digits with an optional sign, the whole word and nothing else; too
// large for 64 bits reads as nothing.
std::optional<long long> readWholeNumber (std::string_view word) noexcept;

// A decimal number written as digits with a point and an optional sign ("701.955", "-5.", ".5"),
// the whole word and nothing else: no exponent, "inf" or "nan". Too large to be finite reads as
// nothing.
std::optional<double> readDecimal (std::string_view word) noexcept;

} // namespace vl
