#include "engine/expression/NoteExpression.h"

#include "engine/glide/ParamGlide.h"

#include <algorithm>
#include <cmath>

namespace vl
{

void NoteExpression::prepare (float sampleRate, int chunkSize) noexcept
{
    const float chunks = std::ceil (ParamGlide::glideSeconds * sampleRate / (float) chunkSize);
    glideChunks = std::max (1, (int32_t) chunks);
}

void NoteExpression::reset() noexcept
{
    bend.snapTo (0.0f);
    pressure.snapTo (0.0f);
    timbre.snapTo (0.0f);
    timbreAtStrike = centreTimbre;
    bellGain = 1.0f;
}

void NoteExpression::strike (float bendSemitones, float pressureAmount, float channelTimbre) noexcept
{
    bend.snapTo (bendSemitones);
    pressure.snapTo (pressureAmount);
    timbre.snapTo (0.0f);
    timbreAtStrike = channelTimbre;
    bellGain = 1.0f;
}

void NoteExpression::glideToNeutral() noexcept
{
    bend.glideTo (0.0f, glideChunks);
    pressure.glideTo (0.0f, glideChunks);
    timbre.glideTo (0.0f, glideChunks);
}

// Two octaves of level over the controller's whole travel: the timbre a full throw above its
// place at the strike brings the bell up 12 dB, a full throw below takes it down 12 dB, and
// equal steps of the controller are equal steps in dB. At the strike's place the gain is 1.
void NoteExpression::updateBellGain() noexcept
{
    bellGain = timbre.value == 0.0f ? 1.0f : std::exp2 (2.0f * timbre.value);
}

} // namespace vl
