#include "tuning/KeyTuning.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr int keyOfA4 = 69;
constexpr double frequencyOfA4 = 440.0;

// Division and remainder rounding towards minus infinity, so keys below the middle key fall into
// the repeats below it rather than mirroring the ones above.
int floorDivide (int numerator, int denominator) noexcept
{
    const int quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

int floorRemainder (int numerator, int denominator) noexcept
{
    return numerator - floorDivide (numerator, denominator) * denominator;
}

// A key's pitch in cents above the middle key, or nothing when the mapping leaves it silent.
std::optional<double> centsAboveMiddle (int key, const Scale& scale, const KeyboardMapping& mapping)
{
    const int steps = key - mapping.middleKey;
    if (mapping.isLinear())
        return floorDivide (steps, scale.size()) * scale.periodCents()
               + scale.centsOfDegree (floorRemainder (steps, scale.size()));

    const int entries = (int) mapping.degrees.size();
    const int degree = mapping.degrees[(size_t) floorRemainder (steps, entries)];
    if (degree == KeyboardMapping::unmapped)
        return std::nullopt;
    return floorDivide (steps, entries) * scale.centsOfDegree (mapping.octaveDegree) + scale.centsOfDegree (degree);
}
} // namespace

double KeyTuning::frequency (int key) const noexcept
{
    const double semitonesFromA4 = key + (double) semitoneOffsets[(size_t) key] - keyOfA4;
    return frequencyOfA4 * std::exp2 (semitonesFromA4 / 12.0);
}

KeyTuning equalTemperament() noexcept
{
    return {};
}

std::optional<KeyTuning> buildKeyTuning (const Scale& scale, const KeyboardMapping& mapping, std::string& error)
{
    if (const auto problem = mappingProblem (mapping, scale))
    {
        error = *problem;
        return std::nullopt;
    }
    const auto referenceCents = centsAboveMiddle (mapping.referenceKey, scale, mapping);
    if (! referenceCents)
    {
        error = "the reference key " + std::to_string (mapping.referenceKey)
                + " is unmapped, so nothing would sound at the reference frequency";
        return std::nullopt;
    }

    // The reference key's offset from equal temperament; every other key's follows from how far
    // it lies from the reference key in the scale, against how far in equal temperament.
    const double referenceOffset = 12.0 * std::log2 (mapping.referenceFrequency / frequencyOfA4)
                                   - (mapping.referenceKey - keyOfA4);
    KeyTuning tuning;
    for (int key = 0; key < KeyTuning::numKeys; ++key)
    {
        const auto cents = centsAboveMiddle (key, scale, mapping);
        const bool inRange = key >= mapping.firstKey && key <= mapping.lastKey;
        const double offset =
            cents ? referenceOffset + (*cents - *referenceCents) / 100.0 - (key - mapping.referenceKey) : 0.0;
        const bool playable = cents && inRange && std::abs (offset) <= maxSemitoneOffset;
        tuning.unmapped[(size_t) key] = ! playable;
        tuning.semitoneOffsets[(size_t) key] = playable ? (float) offset : 0.0f;
    }
    return tuning;
}

} // namespace vl
