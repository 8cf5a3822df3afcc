#include "params/ParameterLayout.h"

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

void addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                   juce::NormalisableRange<float> range, float defaultValue, TextFunction toText)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText))));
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

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterSpecs)
    {
        // The text is never shortened to the host's maximum length.
        const auto format = spec.text;
        addParameter (layout, spec.id, spec.name, { spec.min, spec.max, spec.step, skewOf (spec) }, spec.defaultValue,
                      [format] (float value, int) { return formatValue (format, value); });
    }

    return layout;
}

} // namespace vl
