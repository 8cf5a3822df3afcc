/*
 * Parses .kbm text into a KeyboardMapping and checks a mapping against a scale. Blank lines are
 * dropped first, then a MappingReader hands out the remaining lines one value at a time in file
 * order. It records only the first problem it meets and gives placeholders afterwards, so parsing
 * reads straight through and tests for failure once at the end. Whether the degrees exist in a
 * scale is left to mappingProblem, which buildKeyTuning calls before the mapping is used.
 */
#include "tuning/KeyboardMapping.h"

#include "tuning/ScalaText.h"

#include <algorithm>
#include <utility>

namespace vl
{

namespace
{
constexpr int lowestKey = 0;
constexpr int highestKey = 127;

// Reads a mapping's values in the order the file gives them, one line each, keeping the first
// problem it meets; once one is met, every later read gives a placeholder.
class MappingReader
{
public:
    explicit MappingReader (std::vector<ScalaLine> significantLines) : lines (std::move (significantLines)) {}

    bool failed() const noexcept { return ! problem.empty(); }
    const std::string& firstProblem() const noexcept { return problem; }
    // Counts the lines not yet handed out; parseKeyboardMapping reads it after the seven header
    // values to learn how many entries are listed.
    size_t linesLeft() const noexcept { return lines.size() - position; }

    // Keeps only the first reason: later calls, even with a different reason, leave it unchanged.
    void refuse (const std::string& reason)
    {
        if (! failed())
            problem = reason;
    }

    int wholeNumber (const char* what, int lowest, int highest)
    {
        // A null line means the reader already failed or ran out; 0 is returned as a placeholder
        // that is never used once parsing fails.
        const auto* line = next (what);
        if (line == nullptr)
            return 0;
        const auto word = leadingWord (line->text);
        const auto value = readWholeNumber (word);
        if (! value || *value < lowest || *value > highest)
        {
            refuse (line, "the " + std::string (what) + " must be a whole number from " + std::to_string (lowest)
                              + " to " + std::to_string (highest) + ", not " + quoted (word));
            return 0;
        }
        return (int) *value;
    }

    int key (const char* what)
    {
        return wholeNumber (what, lowestKey, highestKey);
    }

    // Hertz as a whole number or with a decimal point.
    double frequency (const char* what)
    {
        const auto* line = next (what);
        if (line == nullptr)
            return 0.0;
        const auto word = leadingWord (line->text);
        const auto whole = readWholeNumber (word);
        // A whole number is tried first, so "440" reads as 440.0; "440.5" falls through to the
        // decimal reader, and a word like "4e2" reads as neither and is refused.
        const auto value = whole ? std::optional<double> ((double) *whole) : readDecimal (word);
        if (! value || ! (*value > 0.0))
            refuse (line, "the " + std::string (what) + " must be a positive number of hertz, not " + quoted (word));
        return value.value_or (0.0);
    }

    // A mapping entry: a scale degree, or 'x' for a key that stays silent.
    int degree()
    {
        const auto* line = next ("mapping entry");
        if (line == nullptr)
            return KeyboardMapping::unmapped;
        const auto word = leadingWord (line->text);
        if (word == "x" || word == "X")
            return KeyboardMapping::unmapped;
        const auto value = readWholeNumber (word);
        // Degrees up to maxScaleNotes pass here; whether the scale really has them is
        // mappingProblem's test.
        if (! value || *value < 0 || *value > maxScaleNotes)
        {
            refuse (line, "a mapping entry must be a scale degree or 'x', not " + quoted (word));
            return KeyboardMapping::unmapped;
        }
        return (int) *value;
    }

private:
    std::vector<ScalaLine> lines;
    size_t position = 0;
    std::string problem;

    static std::string quoted (std::string_view word)
    {
        return "'" + std::string (word) + "'";
    }

    const ScalaLine* next (const char* what)
    {
        if (position == lines.size())
            refuse (std::string ("no ") + what);
        // Each call consumes one line; after any failure no line is consumed and nullptr comes
        // back.
        return failed() ? nullptr : &lines[position++];
    }

    void refuse (const ScalaLine* line, const std::string& reason)
    {
        refuse ("line " + std::to_string (line->number) + ": " + reason);
    }
};

// A mapping has no description line, so blank lines carry nothing anywhere in it.
std::vector<ScalaLine> significantLines (std::string_view text)
{
    auto lines = linesOfScalaText (text);
    const auto blank = [] (const ScalaLine& line) { return isBlank (line.text); };
    lines.erase (std::remove_if (lines.begin(), lines.end(), blank), lines.end());
    return lines;
}

bool hasDegree (const Scale& scale, int degree) noexcept
{
    return degree >= 0 && degree <= scale.size();
}
} // namespace

std::optional<KeyboardMapping> parseKeyboardMapping (std::string_view text, std::string& error)
{
    MappingReader reader (significantLines (text));
    KeyboardMapping mapping;
    const int mapSize = reader.wholeNumber ("map size", 0, maxMapSize);
    mapping.firstKey = reader.key ("first key");
    mapping.lastKey = reader.key ("last key");
    mapping.middleKey = reader.key ("middle key");
    mapping.referenceKey = reader.key ("reference key");
    mapping.referenceFrequency = reader.frequency ("reference frequency");
    mapping.octaveDegree = reader.wholeNumber ("octave degree", 0, maxScaleNotes);

    // Keys at the end of the pattern may be left out: they stay silent, as an 'x' would.
    if (reader.linesLeft() > (size_t) mapSize)
        reader.refuse ("the mapping says " + std::to_string (mapSize) + (mapSize == 1 ? " entry" : " entries")
                       + " but lists " + std::to_string (reader.linesLeft()));
    // Captured before the loop because each degree() call uses up a line; with a map size of 12
    // and 10 lines left, entries 0 to 9 are read and 10 and 11 become unmapped.
    const auto listed = (int) reader.linesLeft();
    for (int entry = 0; entry < mapSize && ! reader.failed(); ++entry)
        mapping.degrees.push_back (entry < listed ? reader.degree() : KeyboardMapping::unmapped);

    // Checked after the entries, so a problem met earlier in the file is still the one reported.
    if (mapping.firstKey > mapping.lastKey)
        reader.refuse ("the first key (" + std::to_string (mapping.firstKey) + ") is above the last key ("
                       + std::to_string (mapping.lastKey) + ")");

    if (reader.failed())
    {
        error = reader.firstProblem();
        return std::nullopt;
    }
    return mapping;
}

std::optional<std::string> mappingProblem (const KeyboardMapping& mapping, const Scale& scale)
{
    if (scale.size() == 0)
        return std::string ("the scale has no notes");

    const auto size = std::to_string (scale.size());
    // A linear mapping never uses octaveDegree, so its value is only checked when there are
    // entries.
    if (! mapping.isLinear() && ! hasDegree (scale, mapping.octaveDegree))
        return "the octave degree " + std::to_string (mapping.octaveDegree) + " is beyond the scale's " + size
               + " notes";

    // Unmapped entries need no degree; any other must lie from 0 to size(), so a 12-note scale
    // accepts 0 to 12 and refuses 13.
    for (const int degree : mapping.degrees)
        if (degree != KeyboardMapping::unmapped && ! hasDegree (scale, degree))
            return "the mapping uses degree " + std::to_string (degree) + ", beyond the scale's " + size + " notes";

    return std::nullopt;
}

} // namespace vl
