// Tape: a 12 ms delay wobbled by wow (0.5 Hz), flutter (6.5 Hz) and a slow random drift, then
// tanh saturation, an age low-pass and partly correlated stereo hiss. No dry path.
#include "engine/Dsp.h"
#include "engine/Random.h"
#include "engine/VorlEngine.h"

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

void VorlEngine::refreshTape() noexcept
{
    tapeOn = params.wow > stageThreshold || params.age > stageThreshold || params.hiss > stageThreshold
             || params.tapeSat > stageThreshold;
    tapeSatGain = 1.0f + 3.0f * params.tapeSat;
    // The corner falls from 20 kHz to 3.5 kHz as the tape ages.
    ageCoef = dsp::onePoleCoef (20000.0f - 16500.0f * params.age, params.sampleRate);
}

void VorlEngine::tapeSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const int32_t k = tapeWrite;

    tapeL[(size_t) k] = left;
    tapeR[(size_t) k] = right;

    dsp::advancePhase (wowPhase, wowHz / fs);
    dsp::advancePhase (flutterPhase, flutterHz / fs);

    // Smoothed noise, corner about 0.32 Hz: the machine's speed wanders a little.
    tapeDrift += (drawNoise (tapeRng) - tapeDrift) * 2.0f / fs;

    const float wobble = 0.0028f * std::sin (dsp::twoPi * wowPhase) + 0.012f * tapeDrift
                         + 0.00012f * std::sin (dsp::twoPi * flutterPhase);
    const float delay = baseDelaySeconds * fs + fs * params.wow * wobble;
    float outLeft = dsp::readDelay (tapeL, tapeMask, k, delay);
    float outRight = dsp::readDelay (tapeR, tapeMask, k, delay);
    tapeWrite = (k + 1) & tapeMask;

    if (params.tapeSat > stageThreshold)
    {
        outLeft = std::tanh (tapeSatGain * outLeft) / tapeSatGain;
        outRight = std::tanh (tapeSatGain * outRight) / tapeSatGain;
    }

    ageL += ageCoef * (outLeft - ageL);
    ageR += ageCoef * (outRight - ageR);
    outLeft = ageL;
    outRight = ageR;

    if (params.hiss > stageThreshold)
    {
        const float level = params.hiss * hissLevel;
        hissLp += (drawNoise (tapeRng) - hissLp) * 0.5f;
        outLeft += level * hissLp;
        outRight += level * (0.5f * drawNoise (tapeRng) + 0.5f * hissLp);
    }

    left = outLeft;
    right = outRight;
}

} // namespace vl
