#pragma once

#include "tuning/Scale.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl
{

// A Scala keyboard mapping (.kbm): which scale degree each MIDI key plays, and the frequency one
// key sounds at, which fixes the pitch of all the others. A default mapping is the plain one: key
// 60 plays degree 0, each key up or down one degree, the scale repeating at its period, and key 69
// sounding 440 Hz, so a twelve-note equal scale plays as the keyboard always has.
struct KeyboardMapping
{
    static constexpr int unmapped = -1;

    // Keys outside firstKey..lastKey stay silent.
    int firstKey = 0;
    int lastKey = 127;

    // The key that plays the first entry of the mapping (degree 0 when it is linear).
    int middleKey = 60;

    int referenceKey = 69;
    double referenceFrequency = 440.0;

    // The degree each repeat of the mapping rises by. A linear mapping repeats at the scale's own
    // period, its last degree, and leaves this unused.
    int octaveDegree = 0;

    // One entry a key, from middleKey up, repeating every degrees.size() keys: a scale degree or
    // unmapped. Empty for a linear mapping, where every key is one degree further.
    std::vector<int> degrees;

    bool isLinear() const noexcept { return degrees.empty(); }
};

// Beyond any keyboard's needs, and small enough that a damaged size cannot ask for a huge table.
inline constexpr int maxMapSize = 1024;

// The mapping a .kbm file's text describes: '!' comment lines anywhere, then one value a line:
// the map size (0 for linear), the first and last key to retune, the middle key, the reference
// key, its frequency in Hz, the formal octave's degree, and up to map-size entries, each a degree
// or 'x' for a key that stays silent (entries left out at the end are silent too). Nothing, with
// the reason in plain words, when it is not such a mapping. Whether its degrees exist depends on
// the scale: see mappingProblem.
std::optional<KeyboardMapping> parseKeyboardMapping (std::string_view text, std::string& error);

// Why `mapping` cannot play `scale`, an octave degree or entry the scale lacks, or nothing when
// it can. Degree size() is the scale's period, the next repeat's unison.
std::optional<std::string> mappingProblem (const KeyboardMapping& mapping, const Scale& scale);

} // namespace vl
