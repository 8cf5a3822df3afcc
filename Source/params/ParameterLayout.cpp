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

// The release a parameter came with, as hosts that track parameter versions want it.
juce::ParameterID parameterIdOf (int index)
{
    return { parameterSpecs[(size_t) index].id, index < numFirstReleaseParameters ? 1 : 2 };
}

// A switch is a control of two steps, 0 and 1. (The framework's on/off parameter would describe
// itself to LV2 hosts with a port's properties, which the LV2 standard refuses for a parameter.)
// The text is never shortened to the host's maximum length.
std::unique_ptr<juce::RangedAudioParameter> makeControl (int index)
{
    const auto& spec = parameterSpecs[(size_t) index];
    const auto format = spec.text;
    return std::make_unique<juce::AudioParameterFloat> (
        parameterIdOf (index), spec.name, juce::NormalisableRange<float> { spec.min, spec.max, spec.step, skewOf (spec) },
        spec.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([format] (float value, int) { return formatValue (format, value); })
            .withValueFromStringFunction ([format] (const juce::String& text) { return parseValue (format, text); }));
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
        case TextFormat::onOff:
            return v >= 0.5f ? "On" : "Off";
    }
    return {};
}

float parseValue (TextFormat format, const juce::String& text)
{
    const auto word = text.trim();
    if (format == TextFormat::onOff && (word.equalsIgnoreCase ("on") || word.equalsIgnoreCase ("off")))
        return word.equalsIgnoreCase ("on") ? 1.0f : 0.0f;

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
    for (int i = 0; i < numParameters; ++i)
        layout.add (makeControl (i));
    return layout;
}

} // namespace vl
