/*
 * Turns the two tuning texts into a key table and a display name, using twelve equal steps in
 * place of an empty scale text and the default mapping in place of an empty mapping text.
 * buildKeyTuning parses the scale before the mapping, so when both are bad the scale's error is
 * the one reported.
 */
#include "tuning/TuningFiles.h"

#include <cmath>
#include <cstdio>

namespace vl
{

namespace
{
// What an empty scale text stands for: twelve equal steps, so a mapping alone can move the
// reference pitch or leave keys out of an ordinary keyboard.
Scale twelveEqualSteps()
{
    Scale scale;
    scale.description = "12 equal steps";
    // Degrees 1 to 12 at 100 to 1200 cents, the last being the octave period.
    for (int degree = 1; degree <= 12; ++degree)
        scale.cents.push_back (100.0 * degree);
    return scale;
}

std::optional<Scale> scaleOf (const TuningFiles& files, std::string& error)
{
    if (files.scaleText.empty())
        return twelveEqualSteps();
    std::string reason;
    auto scale = parseScale (files.scaleText, reason);
    if (! scale)
        error = "not a Scala scale: " + reason;
    return scale;
}

std::optional<KeyboardMapping> mappingOf (const TuningFiles& files, std::string& error)
{
    if (files.mappingText.empty())
        return KeyboardMapping {};
    std::string reason;
    auto mapping = parseKeyboardMapping (files.mappingText, reason);
    if (! mapping)
        error = "not a Scala keyboard mapping: " + reason;
    return mapping;
}
} // namespace

std::optional<KeyTuning> buildKeyTuning (const TuningFiles& files, std::string& error)
{
    // Both texts empty returns the all-zero table directly rather than building one.
    if (files.isEqualTemperament())
        return equalTemperament();

    const auto scale = scaleOf (files, error);
    if (! scale)
        return std::nullopt;
    const auto mapping = mappingOf (files, error);
    if (! mapping)
        return std::nullopt;
    return buildKeyTuning (*scale, *mapping, error);
}

std::string tuningName (const TuningFiles& files)
{
    if (files.isEqualTemperament())
        return {};

    std::string error;
    const auto scale = scaleOf (files, error);
    const auto mapping = mappingOf (files, error);
    if (! scale || ! mapping)
        return {};

    std::string name = scale->description;
    if (name.empty())
        name = std::to_string (scale->size()) + "-note scale";
    if (! files.mappingText.empty())
    {
        char reference[64];
        // %g prints 440.0 as 440, giving for example ", key 69 at 440 Hz"; snprintf cuts anything
        // past the 64-byte buffer.
        std::snprintf (reference, sizeof reference, ", key %d at %g Hz", mapping->referenceKey, mapping->referenceFrequency);
        name += reference;
    }
    return name;
}

} // namespace vl
