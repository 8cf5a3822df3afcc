#include "engine/stages/Tape.h"

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/Random.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr float wowHz = 0.5f;
constexpr float flutterHz = 6.5f;
constexpr float baseDelaySeconds = 0.012f;
constexpr float hissLevel = 0.006f;
} // namespace

void Tape::prepare (float sampleRate)
{
    mask = dsp::sizeDelayLine (lineL, 0.06f, sampleRate);
    dsp::sizeDelayLine (lineR, 0.06f, sampleRate);
    write = 0;
    wowPhase = flutterPhase = drift = 0.0f;
    hissLp = 0.0f;
    ageL = ageR = 0.0f;
    rng = 0xBEEF;
}

void Tape::refresh (const EngineParams& params) noexcept
{
    on = params.wow > stageThreshold || params.age > stageThreshold || params.hiss > stageThreshold
         || params.tapeSat > stageThreshold;
    satGain = 1.0f + 3.0f * params.tapeSat;
    // The corner falls from 20 kHz to 3.5 kHz as the tape ages.
    ageCoef = dsp::onePoleCoef (20000.0f - 16500.0f * params.age, params.sampleRate);
}

void Tape::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    if (! on)
        return;
    for (int j = 0; j < numSamples; ++j)
        processSample (left[j], right[j], params);
}

void Tape::processSample (float& left, float& right, const EngineParams& params) noexcept
{
    const float fs = params.sampleRate;
    const int32_t k = write;

    lineL[(size_t) k] = left;
    lineR[(size_t) k] = right;

    dsp::advancePhase (wowPhase, wowHz / fs);
    dsp::advancePhase (flutterPhase, flutterHz / fs);

    // Smoothed noise, corner about 0.32 Hz: the machine's speed wanders a little.
    drift += (drawNoise (rng) - drift) * 2.0f / fs;

    const float wobble = 0.0028f * fast::sin (dsp::twoPi * wowPhase) + 0.012f * drift + 0.00012f * fast::sin (dsp::twoPi * flutterPhase);
    const float delay = baseDelaySeconds * fs + fs * params.wow * wobble;
    float outLeft = dsp::readDelay (lineL, mask, k, delay);
    float outRight = dsp::readDelay (lineR, mask, k, delay);
    write = (k + 1) & mask;

    if (params.tapeSat > stageThreshold)
    {
        outLeft = fast::tanh (satGain * outLeft) / satGain;
        outRight = fast::tanh (satGain * outRight) / satGain;
    }

    ageL += ageCoef * (outLeft - ageL);
    ageR += ageCoef * (outRight - ageR);
    outLeft = ageL;
    outRight = ageR;

    if (params.hiss > stageThreshold)
    {
        const float level = params.hiss * hissLevel;
        hissLp += (drawNoise (rng) - hissLp) * 0.5f;
        outLeft += level * hissLp;
        outRight += level * (0.5f * drawNoise (rng) + 0.5f * hissLp);
    }

    left = outLeft;
    right = outRight;
}

} // namespace vl
