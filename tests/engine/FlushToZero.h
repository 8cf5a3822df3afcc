#pragma once

#include <xmmintrin.h>

// Subnormals flushed to zero while in scope, as inside processBlock; the caller's mode after.
struct FlushToZero
{
    unsigned saved = _mm_getcsr();
    FlushToZero() { _mm_setcsr (saved | 0x8040); }
    ~FlushToZero() { _mm_setcsr (saved); }
    FlushToZero (const FlushToZero&) = delete;
    FlushToZero& operator= (const FlushToZero&) = delete;
};
