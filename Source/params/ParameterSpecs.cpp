/*
 * Works values out of a parameter's spec or text format: its skew exponent, its unit name, and a
 * decibel-to-gain conversion.
 */
#include "params/ParameterSpecs.h"

#include <cmath>

namespace vl
{

float skewOf (const ParameterSpec& spec) noexcept
{
    if (spec.centre <= 0.0f)
        return 1.0f;

    const float proportion = (spec.centre - spec.min) / (spec.max - spec.min);
    // Solves proportion^skew = 0.5. For tremRate (0.2 to 10, centre 3): proportion 2.8/9.8 ≈
    // 0.286, skew ≈ -0.693/-1.253 ≈ 0.553.
    return std::log (0.5f) / std::log (proportion);
}

const char* unitOf (TextFormat format) noexcept
{
    switch (format)
    {
        case TextFormat::percent: return "amount";
        case TextFormat::multiplier: return "factor";
        case TextFormat::time: return "seconds";
        case TextFormat::semitones: return "semitones";
        case TextFormat::decibels: return "dB";
        case TextFormat::hertz: return "Hz";
        case TextFormat::onOff: return "switch";
    }
    return "";
}

float decibelsToGain (float decibels) noexcept
{
    // -6 dB gives 10^-0.3 ≈ 0.501; at -100 dB and below the result is exactly 0 rather than a tiny
    // gain.
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

} // namespace vl
