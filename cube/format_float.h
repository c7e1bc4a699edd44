// Exact "%f" formatting of single-precision values without the C library.
#pragma once

#include <cstddef>

// Longest result: a sign, 39 integer digits of FLT_MAX, a point, 6 decimals.
inline constexpr std::size_t kMaxFixed6Chars = 47;

// Writes what printf("%f", (double)v) writes, byte for byte, and returns the
// end of the text. No terminating NUL is written.
char* format_fixed6(float v, char* out);
