// Exact "%f" formatting of single-precision values without the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Longest result: a sign, 39 integer digits of FLT_MAX, a point, 6 decimals.
inline constexpr std::size_t kMaxFixed6Chars = 47;

// format_fixed6 for values of 2^24 and more, infinities and NaN.
char* format_fixed6_large(float v, char* out);

namespace fixed6 {

// Each number 0 to 999 as three digits with its leading zeros, the same
// after a decimal point, and as its digits alone, left-aligned, with their
// count in the fourth byte.
struct DigitTables {
    char padded[1000][4];
    char pointed[1000][4];
    char plain[1000][4];
    constexpr DigitTables() : padded(), pointed(), plain()
    {
        for (int v = 0; v < 1000; ++v) {
            const char d[3] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                               static_cast<char>('0' + v % 10)};
            const int count = v >= 100 ? 3 : v >= 10 ? 2 : 1;
            for (int i = 0; i < 3; ++i) {
                padded[v][i] = d[i];
                pointed[v][i + 1] = d[i];
                plain[v][i] = i < count ? d[3 - count + i] : '\0';
            }
            pointed[v][0] = '.';
            plain[v][3] = static_cast<char>(count);
        }
    }
};
inline constexpr DigitTables kTables{};

// Digits of v below 1000 without leading zeros; writes four bytes.
inline char* put_plain(char* out, std::uint32_t v)
{
    std::memcpy(out, kTables.plain[v], 4);
    return out + kTables.plain[v][3];
}

// Three digits with leading zeros; writes four bytes.
inline char* put_padded(char* out, std::uint32_t v)
{
    std::memcpy(out, kTables.padded[v], 4);
    return out + 3;
}

// The decimal point and six decimals, given as their first and last three.
inline char* put_decimals(char* out, std::uint32_t high, std::uint32_t low)
{
    std::memcpy(out, kTables.pointed[high], 4);
    return put_padded(out + 4, low);
}

}  // namespace fixed6

// A value below 2^24 in magnitude split for printing: its sign, and
// |v| * 10^6 rounded as the C library rounds, in its whole part and its six
// decimals.
struct Fixed6Parts {
    std::uint32_t negative;
    std::uint32_t whole;     // below 2^24
    std::uint32_t fraction;  // below 10^6
};

// False for 2^24 and more, infinities and NaN, which format_fixed6_large
// prints.
inline bool fixed6_parts(float v, Fixed6Parts* parts)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude >= 0x4B800000)
        return false;
    // |v| < 2^24: |v| * 10^6 needs at most 24 + 20 significant bits, so the
    // double product is exact, and below 2^44. Adding 2^52 rounds it to an
    // integer half-to-even, as the C library rounds the exact binary value;
    // the sum lies in [2^52, 2^53), where the low 52 bits of its pattern are
    // that integer.
    float absolute;
    std::memcpy(&absolute, &magnitude, sizeof absolute);
    const double rounded = static_cast<double>(absolute) * 1e6 + 4503599627370496.0;
    std::uint64_t n;
    std::memcpy(&n, &rounded, sizeof n);
    n &= (std::uint64_t{1} << 52) - 1;
    parts->negative = bits >> 31;
    parts->whole = static_cast<std::uint32_t>(n / 1000000);
    parts->fraction = static_cast<std::uint32_t>(n - std::uint64_t{parts->whole} * 1000000);
    return true;
}

// The text of the parts, at most 16 bytes; one byte past it is overwritten.
inline char* put_fixed6(const Fixed6Parts& parts, char* out)
{
    // The C library prints the sign of negative zero and of tiny negatives
    // that round to zero.
    *out = '-';
    out += parts.negative;
    const std::uint32_t whole = parts.whole;
    if (whole < 1000) {
        out = fixed6::put_plain(out, whole);
    } else if (whole < 1000000) {
        out = fixed6::put_plain(out, whole / 1000);
        out = fixed6::put_padded(out, whole % 1000);
    } else {
        out = fixed6::put_plain(out, whole / 1000000);
        out = fixed6::put_padded(out, whole / 1000 % 1000);
        out = fixed6::put_padded(out, whole % 1000);
    }
    return fixed6::put_decimals(out, parts.fraction / 1000, parts.fraction % 1000);
}

// Writes what printf("%f", (double)v) writes, byte for byte, and returns the
// end of the text. No terminating NUL is written; out needs room for
// kMaxFixed6Chars bytes (a short text may overwrite one byte past it). Inline, so that the values of a frame are
// formatted side by side.
inline char* format_fixed6(float v, char* out)
{
    Fixed6Parts parts{};  // set on every path that reads it; the braces keep -O2's flow analysis quiet
    return fixed6_parts(v, &parts) ? put_fixed6(parts, out) : format_fixed6_large(v, out);
}
