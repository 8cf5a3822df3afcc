/*
 * Fills a fresh record with each parameter's default and routes host-order writes to their field,
 * turning output's decibels into a gain; out-of-range indices are ignored.
 */
#include "engine/record/EngineParams.h"

namespace vl
{

EngineParams::EngineParams() noexcept
{
    for (int i = 0; i < numParameters; ++i)
        setPlainValue (*this, i, parameterSpecs[(size_t) i].defaultValue);
}

void setPlainValue (EngineParams& params, int index, float plainValue) noexcept
{
    if (index == outputParameterIndex)
        params.outputGain = decibelsToGain (plainValue);
    else if (index >= 0 && index < numParameters)
        params.*parameterFields[(size_t) index] = plainValue;
}

} // namespace vl
