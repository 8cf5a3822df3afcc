#pragma once

#include "params/ParameterSpecs.h"

#include <array>
#include <optional>
#include <string_view>

namespace vl
{

// A length of the song's time that a synced rate knob can choose: one LFO cycle per note.
struct NoteValue
{
    const char* name; // "1/8", "1/4." dotted, "1/8T" triplet
    double beats;     // in quarter notes
};

// From four bars down to a 1/32 note, with the dotted and triplet values between, slowest first.
inline constexpr std::array<NoteValue, 22> noteValues {{
    { "4/1", 16.0 },       { "2/1.", 12.0 },     { "4/1T", 32.0 / 3.0 }, { "2/1", 8.0 },
    { "1/1.", 6.0 },       { "2/1T", 16.0 / 3.0 }, { "1/1", 4.0 },       { "1/2.", 3.0 },
    { "1/1T", 8.0 / 3.0 }, { "1/2", 2.0 },       { "1/4.", 1.5 },        { "1/2T", 4.0 / 3.0 },
    { "1/4", 1.0 },        { "1/8.", 0.75 },     { "1/4T", 2.0 / 3.0 },  { "1/8", 0.5 },
    { "1/16.", 0.375 },    { "1/8T", 1.0 / 3.0 }, { "1/16", 0.25 },      { "1/32.", 0.1875 },
    { "1/16T", 1.0 / 6.0 }, { "1/32", 0.125 },
}};

// The note value a knob position (0..1) picks: the travel cut into equal steps, one a value.
int noteValueIndexAt (float position) noexcept;

// The note value a rate knob picks at `rate`, a plain value of its parameter `spec`: the plain
// value is turned back into the knob's position through the parameter's skew.
const NoteValue& noteValueAtRate (float rate, const ParameterSpec& spec) noexcept;

// The plain rate in the middle of a note value's step of the knob, which reads back as it.
float rateForNoteValue (int index, const ParameterSpec& spec) noexcept;

// The note value with this name (ignoring case and surrounding spaces), or -1.
int findNoteValue (std::string_view name) noexcept;

// The plain rate that picks the note value named `name` on the rate knob `spec`, or nothing when
// the name is no note value.
std::optional<float> rateForNoteName (std::string_view name, const ParameterSpec& spec) noexcept;

} // namespace vl
