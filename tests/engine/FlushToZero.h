#pragma once

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

// Subnormals flushed to zero while in scope, as inside processBlock; the caller's mode after.
// x86-64: MXCSR's flush-to-zero and denormals-are-zero bits. 64-bit ARM: FPCR's flush-to-zero bit,
// which covers inputs and results alike. Elsewhere the mode is left as it is.
struct FlushToZero
{
#if defined(__SSE__)
    unsigned saved = _mm_getcsr();
    FlushToZero() { _mm_setcsr (saved | 0x8040); }
    ~FlushToZero() { _mm_setcsr (saved); }
#elif defined(__aarch64__)
    unsigned saved = __builtin_aarch64_get_fpcr();
    FlushToZero() { __builtin_aarch64_set_fpcr (saved | (1u << 24)); }
    ~FlushToZero() { __builtin_aarch64_set_fpcr (saved); }
#else
    FlushToZero() = default;
#endif
    FlushToZero (const FlushToZero&) = delete;
    FlushToZero& operator= (const FlushToZero&) = delete;
};
