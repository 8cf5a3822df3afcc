#include "params/ParameterLayout.h"

#include "params/NumberText.h"

#include <cmath>

namespace vl
{

namespace
{
// Nearest integer, halves to the even neighbour.
int roundHalfEven (float v)
{
    return (int) std::nearbyint (v);
}

juce::String withDecimals (float v, int decimals)
{
    return juce::String::formatted (decimals == 1 ? "%.1f" : "%.2f", (double) v);
}

using TextFunction = std::function<juce::String (float, int)>;
using ValueFunction = std::function<float (const juce::String&)>;

void addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                   juce::NormalisableRange<float> range, float defaultValue, TextFunction toText, ValueFunction fromText)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (toText))
            .withValueFromStringFunction (std::move (fromText))));
}
} // namespace

juce::String formatValue (TextFormat format, float v)
{
    switch (format)
    {
        case TextFormat::percent:
            return juce::String (roundHalfEven (v * 100.0f)) + "%";
        case TextFormat::decibels:
            return (v > 0.05f ? "+" : "") + withDecimals (v, 1) + " dB";
        case TextFormat::hertz:
            return withDecimals (v, 2) + " Hz";
        case TextFormat::time:
            return v < 1.0f ? juce::String (roundHalfEven (v * 1000.0f)) + " ms" : withDecimals (v, 2) + " s";
        case TextFormat::multiplier:
            return "x" + withDecimals (v, 2);
        case TextFormat::semitones:
            return juce::String (roundHalfEven (v)) + " st";
    }
    return {};
}

float parseValue (TextFormat format, const juce::String& text)
{
    auto utf8 = text.trimStart().toStdString();
    if (format == TextFormat::multiplier && ! utf8.empty() && (utf8[0] == 'x' || utf8[0] == 'X'))
        utf8.erase (0, 1);

    size_t used = 0;
    const auto number = readLeadingNumber (utf8, used);
    if (! number || std::isnan (*number))
        return 0.0f;

    const auto unit = juce::String::fromUTF8 (utf8.c_str() + used).trim();
    auto value = (float) *number;
    if (format == TextFormat::percent && unit.startsWith ("%"))
        value /= 100.0f;
    else if (format == TextFormat::time && unit.startsWithIgnoreCase ("ms"))
        value /= 1000.0f;
    return value;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterSpecs)
    {
        // The text is never shortened to the host's maximum length.
        const auto format = spec.text;
        addParameter (layout, spec.id, spec.name, { spec.min, spec.max, spec.step, skewOf (spec) }, spec.defaultValue,
                      [format] (float value, int) { return formatValue (format, value); },
                      [format] (const juce::String& text) { return parseValue (format, text); });
    }

    return layout;
}

} // namespace vl
