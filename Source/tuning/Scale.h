#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl
{

// A Scala scale (.scl): the pitches of one period of a tuning, each above the period's first note.
struct Scale
{
    std::string description;

    // Degrees 1 to size() in cents; the last is the period (usually the octave) the scale repeats
    // at. Degree 0, the unison, is implied.
    std::vector<double> cents;

    int size() const noexcept { return (int) cents.size(); }

    // Degree 0 is the unison and degree size() the period; `degree` must lie between them.
    double centsOfDegree (int degree) const noexcept;
    double periodCents() const noexcept { return cents.back(); }
};

// Far beyond any scale in use, and small enough that a damaged count cannot ask for a huge table.
inline constexpr int maxScaleNotes = 1024;

// The scale a .scl file's text describes: '!' comment lines anywhere, then a description line
// (which may be empty), the note count, and that many pitch lines. A pitch with a '.' is in cents,
// any other is a ratio "a/b" or a whole number "n" (n/1); words after it on its line are ignored.
// A file whose count disagrees with its pitch lines is refused rather than guessed at. Nothing,
// with the reason in plain words, when the text is not such a scale.
std::optional<Scale> parseScale (std::string_view text, std::string& error);

} // namespace vl
