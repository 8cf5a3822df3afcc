#pragma once

#include "engine/Voice.h"

namespace vl
{

// Renders one chunk of up to four voices side by side, one voice per SIMD lane. Each lane does
// exactly the float operations of Voice's own sample loop, in the same order, and the lanes are
// added into the output in voice order, so the result is the same to the last bit.
// The caller has run each voice's updateForChunk (giving `controls`) and runs finishChunk after.
void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples) noexcept;

} // namespace vl
