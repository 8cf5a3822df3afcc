// Chorus: one modulated delay per channel around 7 ms, driven in quadrature by one sine.
#include "engine/Dsp.h"
#include "engine/VorlEngine.h"

#include <cmath>

namespace vl
{

void VorlEngine::chorusSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const float mix = params.chMix;
    const int32_t w = chorusWrite;

    chorusL[(size_t) w] = left;
    chorusR[(size_t) w] = right;

    const float p = dsp::advancePhase (chorusPhase, chorusInc);
    // At 48 kHz the centre is 336 samples, swinging 38.4 samples either way at depth 0 and 182.4
    // at depth 1.
    const float centre = 0.007f * fs;
    const float swing = fs * (0.0008f + 0.003f * params.chDepth);
    // Sine on the left and cosine on the right: the two delays move a quarter cycle apart.
    const float wetLeft = dsp::readDelay (chorusL, chorusMask, w, centre + swing * std::sin (dsp::twoPi * p));
    const float wetRight = dsp::readDelay (chorusR, chorusMask, w, centre + swing * std::cos (dsp::twoPi * p));
    chorusWrite = (w + 1) & chorusMask;

    // Mix 0 leaves the dry signal untouched; mix 1 gives half the dry plus 0.7 of the wet.
    const float dry = 1.0f - 0.5f * mix;
    left = left * dry + 0.7f * mix * wetLeft;
    right = right * dry + 0.7f * mix * wetRight;
}

} // namespace vl
