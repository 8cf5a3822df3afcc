#pragma once

// Whether this build has the eight-lane AVX2 forms of the voices and the room: on x86-64, beside
// the four-lane SSE2 forms. Elsewhere the four-lane forms (NEON, or plain floats) are all there is,
// and the wide forms are neither compiled nor called.
#if defined(__x86_64__) && ! defined(VORL_SCALAR_LANES)
 #define VORL_WIDE_LANES 1
#else
 #define VORL_WIDE_LANES 0
#endif

namespace vl::dsp
{

inline constexpr bool wideLanesBuilt = VORL_WIDE_LANES != 0;

// Whether this processor runs AVX2: the voices and the room then work eight lanes at a time.
inline bool processorHasAvx2() noexcept
{
#if VORL_WIDE_LANES
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

} // namespace vl::dsp
