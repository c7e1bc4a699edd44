// The SSE2 intrinsics the baseline build is written in, on every processor:
// the compiler's own on x86-64, where SSE2 is the baseline, and elsewhere
// SIMDe's portable ones of the same names (NEON on arm64 and armhf),
// which give the same bits for the operations used here.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
