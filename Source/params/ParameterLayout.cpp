#include "params/ParameterLayout.h"

#include "engine/tempo/NoteValues.h"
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

// How a parameter shows a plain value, and reads typed text back as one.
struct ValueText
{
    std::function<juce::String (float, int)> toText;
    std::function<float (const juce::String&)> fromText;
};

ValueText formatText (TextFormat format)
{
    return { [format] (float value, int) { return formatValue (format, value); },
             [format] (const juce::String& text) { return parseValue (format, text); } };
}

// A rate reads as a note value while its sync switch is on ("1/8", and typed so too), else in Hz.
// The switch is a parameter of the same tree and reads its value atomically, from any thread.
ValueText rateText (int rate, const juce::AudioParameterFloat& sync)
{
    const auto& spec = parameterSpecs[(size_t) rate];
    const auto* syncSwitch = &sync;
    return { [&spec, syncSwitch] (float value, int) {
                 return isSwitchOn (syncSwitch->get()) ? juce::String (noteValueAtRate (value, spec).name) : formatValue (spec.text, value);
             },
             [&spec, syncSwitch] (const juce::String& text) {
                 const auto rate = isSwitchOn (syncSwitch->get()) ? rateForNoteName (text.toStdString(), spec) : std::nullopt;
                 return rate ? *rate : parseValue (spec.text, text);
             } };
}

// A switch is a control of two steps, 0 and 1. (The framework's on/off parameter would describe
// itself to LV2 hosts with a port's properties, which the LV2 standard refuses for a parameter.)
// The text is never shortened to the host's maximum length.
std::unique_ptr<juce::AudioParameterFloat> makeControl (int index, ValueText text)
{
    const auto& spec = parameterSpecs[(size_t) index];
    return std::make_unique<juce::AudioParameterFloat> (
        parameterIdOf (index), spec.name, juce::NormalisableRange<float> { spec.min, spec.max, spec.step, skewOf (spec) },
        spec.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (text.toText))
            .withValueFromStringFunction (std::move (text.fromText)));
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
            return isSwitchOn (v) ? "On" : "Off";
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
    // The switches first: a synced rate's text asks its switch.
    std::array<std::unique_ptr<juce::AudioParameterFloat>, numParameters> parameters;
    for (const auto& synced : syncedRates)
        parameters[(size_t) synced.sync] = makeControl (synced.sync, formatText (parameterSpecs[(size_t) synced.sync].text));
    for (const auto& synced : syncedRates)
        parameters[(size_t) synced.rate] = makeControl (synced.rate, rateText (synced.rate, *parameters[(size_t) synced.sync]));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = parameters[(size_t) i];
        layout.add (parameter != nullptr ? std::move (parameter) : makeControl (i, formatText (parameterSpecs[(size_t) i].text)));
    }
    return layout;
}

} // namespace vl
