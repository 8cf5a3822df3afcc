#include "engine/stages/Chorus.h"

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"

#include <cmath>

namespace vl
{

void Chorus::prepare (float sampleRate)
{
    mask = dsp::sizeDelayLine (lineL, 0.05f, sampleRate);
    dsp::sizeDelayLine (lineR, 0.05f, sampleRate);
    write = 0;
    phase = 0.0f;
    lineSilent = true;
}

void Chorus::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    if (! isOn (params))
        return;

    const float fs = params.sampleRate;
    const float mix = params.chMix;
    const float centre = 0.007f * fs;
    const float swing = fs * (0.0008f + 0.003f * params.chDepth);
    const float dry = 1.0f - 0.5f * mix;

    for (int j = 0; j < numSamples; ++j)
    {
        const int32_t w = write;
        lineL[(size_t) w] = left[j];
        lineR[(size_t) w] = right[j];

        const float p = dsp::advancePhase (phase, increment);
        const float wetLeft = dsp::readDelay (lineL, mask, w, centre + swing * fast::sin (dsp::twoPi * p));
        const float wetRight = dsp::readDelay (lineR, mask, w, centre + swing * fast::cos (dsp::twoPi * p));
        write = (w + 1) & mask;

        left[j] = left[j] * dry + 0.7f * mix * wetLeft;
        right[j] = right[j] * dry + 0.7f * mix * wetRight;
    }
}

void Chorus::noteSilence (bool inputStaysSilent, const EngineParams& params) noexcept
{
    if (isOn (params))
        lineSilent = inputStaysSilent && dsp::allZero (lineL.data(), lineL.size()) && dsp::allZero (lineR.data(), lineR.size());
}

void Chorus::rest (int numSamples, const EngineParams& params) noexcept
{
    if (! isOn (params))
        return;
    for (int j = 0; j < numSamples; ++j)
        dsp::advancePhase (phase, increment);
    write = (write + numSamples) & mask;
}

} // namespace vl
