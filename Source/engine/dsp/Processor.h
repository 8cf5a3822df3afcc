#pragma once

namespace vl::dsp
{

// Whether this processor runs AVX2: the voices and the room then work eight lanes at a time.
inline bool processorHasAvx2() noexcept
{
    return __builtin_cpu_supports ("avx2");
}

} // namespace vl::dsp
