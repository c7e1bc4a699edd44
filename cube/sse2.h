// The SSE2 intrinsics the baseline build is written in, on every processor:
// the compiler's own on x86-64, where SSE2 is the baseline, and elsewhere
// SIMDe's portable ones of the same names (NEON on arm64 and armhf),
// which give the same bits for the operations used here.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
// The compiler's generic vector conversions come out a lane at a time on
// NEON; without them SIMDe takes NEON's own (float to double in one step).
#define SIMDE_NO_CONVERT_VECTOR
// Every float the cube converts to an integer lies in range (its numbers
// below 1000), so the conversions need not give x86's answer for the rest.
#define SIMDE_FAST_CONVERSION_RANGE
#include <simde/x86/sse2.h>
#endif
