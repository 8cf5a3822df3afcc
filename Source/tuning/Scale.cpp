/*
 * Parses .scl text into a Scale. Non-comment lines are taken by position: the first is the
 * description, the second the note count, and the non-blank lines after them the pitches. Their
 * number must match the count before any is read. Each pitch then becomes cents, and the first
 * unreadable one ends the parse with its line in the message.
 */
#include "tuning/Scale.h"

#include "tuning/ScalaText.h"

#include <cmath>

namespace vl
{

namespace
{
std::string quoted (std::string_view word)
{
    return "'" + std::string (word) + "'";
}

std::string onLine (const ScalaLine& line, const std::string& reason)
{
    return "line " + std::to_string (line.number) + ": " + reason;
}

std::optional<double> ratioInCents (std::string_view word, std::string& reason)
{
    const auto slash = word.find ('/');
    // With no '/' the whole word is the numerator and the denominator is 1; "3/2" gives 1200 ×
    // log2(1.5), about 701.955 cents, while "3/" or "3/2/1" has an unreadable part and is not a
    // number.
    const auto numerator = readWholeNumber (word.substr (0, slash));
    const auto denominator = slash == std::string_view::npos ? std::optional<long long> (1)
                                                              : readWholeNumber (word.substr (slash + 1));
    if (! numerator || ! denominator)
        reason = "not a number: " + quoted (word);
    else if (*denominator < 0)
        reason = "a ratio's denominator must be positive: " + quoted (word);
    else if (*denominator == 0)
        reason = "a ratio cannot divide by zero: " + quoted (word);
    else if (*numerator <= 0)
        reason = "a ratio must be positive: " + quoted (word);
    else
        return 1200.0 * std::log2 ((double) *numerator / (double) *denominator);
    return std::nullopt;
}

// The pitch a line gives, in cents: a number with a point is cents already, anything else a ratio.
std::optional<double> pitchInCents (const ScalaLine& line, std::string& error)
{
    const auto word = leadingWord (line.text);
    // Any '.' in the word chooses cents, so "3/2." is read as cents and refused rather than taken
    // as a ratio.
    const bool inCents = word.find ('.') != std::string_view::npos;
    std::string reason;
    const auto cents = inCents ? readDecimal (word) : ratioInCents (word, reason);
    if (! cents)
        error = onLine (line, inCents ? "not a finite number of cents: " + quoted (word) : reason);
    return cents;
}

std::optional<int> noteCount (const std::vector<ScalaLine>& lines, std::string& error)
{
    // Blank lines are still present here, so lines[0] is the description even when empty and
    // lines[1] must hold the count.
    if (lines.size() < 2 || isBlank (lines[1].text))
    {
        error = "no note count";
        return std::nullopt;
    }
    const auto word = leadingWord (lines[1].text);
    const auto count = readWholeNumber (word);
    if (! count)
        error = onLine (lines[1], "the note count is not a whole number: " + quoted (word));
    else if (*count < 1)
        error = onLine (lines[1], "a scale needs at least one note");
    else if (*count > maxScaleNotes)
        error = onLine (lines[1], "a scale may have at most " + std::to_string (maxScaleNotes) + " notes, not "
                                      + std::string (word));
    else
        return (int) *count;
    return std::nullopt;
}

// The lines after the count that can hold pitches: blank ones carry nothing and are passed over.
std::vector<ScalaLine> pitchLines (const std::vector<ScalaLine>& lines)
{
    std::vector<ScalaLine> pitches;
    // Blanks are skipped only from the third line on, after the description and count have been
    // taken by position.
    for (size_t i = 2; i < lines.size(); ++i)
        if (! isBlank (lines[i].text))
            pitches.push_back (lines[i]);
    return pitches;
}

std::string trimmed (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};
    // Only spaces and tabs are trimmed; carriage returns were already taken off the lines.
    return std::string (text.substr (first, text.find_last_not_of (" \t") - first + 1));
}
} // namespace

double Scale::centsOfDegree (int degree) const noexcept
{
    // Degree 0 is stored nowhere, so degree d reads cents[d - 1]: in a 12-note scale degree 12
    // gives the period.
    return degree == 0 ? 0.0 : cents[(size_t) degree - 1];
}

std::optional<Scale> parseScale (std::string_view text, std::string& error)
{
    const auto lines = linesOfScalaText (text);
    const auto count = noteCount (lines, error);
    if (! count)
        return std::nullopt;

    const auto pitches = pitchLines (lines);
    if ((int) pitches.size() != *count)
    {
        error = "the scale says " + std::to_string (*count) + (*count == 1 ? " note" : " notes") + " but lists "
                + std::to_string (pitches.size());
        return std::nullopt;
    }

    Scale scale;
    scale.description = trimmed (lines[0].text);
    for (const auto& line : pitches)
    {
        const auto cents = pitchInCents (line, error);
        if (! cents)
            return std::nullopt;
        scale.cents.push_back (*cents);
    }
    return scale;
}

} // namespace vl
