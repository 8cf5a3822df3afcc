/*
 * Maps the rate knob's value to an entry of noteValues, and back, and looks note values up by
 * name. noteValueAtRate normalizes the value, applies the parameter's skew and picks an index
 * band. rateForNoteValue inverts this at the centre of a band, so a round trip lands on the same
 * index. rateForNoteName combines the name lookup with that inverse.
 */
#include "engine/tempo/NoteValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vl
{

namespace
{
constexpr int numNoteValues = (int) noteValues.size();

bool sameIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    // The size check comes first, so std::equal never reads past the end of b.
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) {
                  // The cast to unsigned char keeps std::tolower from receiving a negative char.
                  return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y);
              });
}

std::string_view trimmed (std::string_view text) noexcept
{
    // Trims spaces and tabs only. An all-blank name becomes an empty view.
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}
} // namespace

int noteValueIndexAt (float position) noexcept
{
    // NaN fails both comparisons and lands on the slowest value.
    const float clamped = position > 0.0f ? std::min (position, 1.0f) : 0.0f;
    // Position 1 would give numNoteValues, one past the end, so the index is capped at the last
    // value.
    return std::min (numNoteValues - 1, (int) (clamped * (float) numNoteValues));
}

const NoteValue& noteValueAtRate (float rate, const ParameterSpec& spec) noexcept
{
    // As the host's parameter maps its plain value to a position: ((v - min) / (max - min))^skew.
    const float proportion = std::clamp ((rate - spec.min) / (spec.max - spec.min), 0.0f, 1.0f);
    const float position = std::pow (proportion, skewOf (spec));
    return noteValues[(size_t) noteValueIndexAt (position)];
}

float rateForNoteValue (int index, const ParameterSpec& spec) noexcept
{
    // The centre of band `index` is (index + 0.5) / N. It is mapped back through the inverse skew,
    // with out-of-range indices clamped first.
    const float position = ((float) std::clamp (index, 0, numNoteValues - 1) + 0.5f) / (float) numNoteValues;
    return spec.min + (spec.max - spec.min) * std::pow (position, 1.0f / skewOf (spec));
}

int findNoteValue (std::string_view name) noexcept
{
    const auto wanted = trimmed (name);
    for (int i = 0; i < numNoteValues; ++i)
        if (sameIgnoringCase (wanted, noteValues[(size_t) i].name))
            return i;
    // No match gives -1, which rateForNoteName turns into nullopt.
    return -1;
}

std::optional<float> rateForNoteName (std::string_view name, const ParameterSpec& spec) noexcept
{
    const int index = findNoteValue (name);
    return index >= 0 ? std::optional<float> (rateForNoteValue (index, spec)) : std::nullopt;
}

} // namespace vl
