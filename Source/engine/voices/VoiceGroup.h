#pragma once

#include "engine/voices/Voice.h"

#include <cstdint>

namespace vl
{

// Renders one chunk of a group of voices side by side, one voice per SIMD lane. Each lane does
// exactly the float operations of Voice's own sample loop, in the same order, and the lanes are
// added into the output in voice order, so the result is the same to the last bit.
// The caller has run each voice's updateForChunk (giving `controls`) and runs finishChunk after.
// The phasors come back scaled to unit length, so rounding never lets an oscillator grow or fade.
//
// For fade slots, `fade` gives each lane's samples left and the fade's whole length F: before a
// lane's sample is added its count falls by one and the sample is scaled by count / F. Once a
// count is 0 its lane adds zeros.
struct GroupFade
{
    const int32_t* samplesLeft;
    int32_t length;
};

// Up to four voices, in the lanes of simd::Float4: runs on every processor.
void renderVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                       int numSamples, const GroupFade* fade = nullptr) noexcept;

// Up to eight voices, in AVX2 lanes, with the same result: only in builds with dsp::wideLanesBuilt,
// where dsp::processorHasAvx2.
void renderWideVoiceGroup (Voice* const* voices, const ChunkControls* controls, int count, float* left, float* right,
                           int numSamples, const GroupFade* fade = nullptr) noexcept;


} // namespace vl
