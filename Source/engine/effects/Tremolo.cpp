// Tremolo and autopan: sine gain modulation whose right channel runs up to half a cycle ahead.
#include "engine/Dsp.h"
#include "engine/VorlEngine.h"

#include <cmath>

namespace vl
{

void VorlEngine::tremoloSample (float& left, float& right) noexcept
{
    const float depth = params.tremDepth;
    const float p = dsp::advancePhase (tremPhase, tremInc);
    const float sineLeft = std::sin (dsp::twoPi * p);
    const float sineRight = std::sin (dsp::twoPi * p + dsp::pi * params.tremStereo);

    // n keeps the average gain over a cycle at exactly 1 for every depth.
    const float norm = 1.0f / (1.0f - 0.5f * depth);
    left *= norm * (1.0f - depth * (0.5f + 0.5f * sineLeft));
    right *= norm * (1.0f - depth * (0.5f + 0.5f * sineRight));
}

} // namespace vl
