#include "format_float.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <typename U>
unsigned count_digits(U v)
{
    unsigned n = 1;
    for (; v >= 100; v /= 100)
        n += 2;
    return n + (v >= 10);
}

// Writes the digits in place from the right: no temporary, no variable-size copy.
template <typename U>
char* put_uint(char* out, U v)
{
    char* const end = out + count_digits(v);
    char* p = end;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(p - 2, &kDigitPairs[2 * v], 2);
    else
        p[-1] = static_cast<char>('0' + v);
    return end;
}

// m * 2^shift (m below 2^24, shift below 105: a whole number below 2^128),
// exactly: from four 32-bit limbs divided by 10^9 until nothing is left,
// nine digits at a time. Plain 64-bit arithmetic, which every processor
// the cube is built for has (32-bit ones have no 128-bit integers).
char* put_shifted(char* out, std::uint32_t m, unsigned shift)
{
    std::uint32_t limbs[4] = {};  // the least significant first
    const unsigned word = shift / 32;
    const std::uint64_t placed = std::uint64_t{m} << (shift % 32);
    limbs[word] = static_cast<std::uint32_t>(placed);
    if (word < 3)
        limbs[word + 1] = static_cast<std::uint32_t>(placed >> 32);
    constexpr std::uint32_t kChunk = 1000000000;  // 10^9
    std::uint32_t chunks[5];                      // 2^128 has 39 digits; the least significant first
    int n = 0;
    do {
        std::uint64_t rest = 0;
        for (int i = 3; i >= 0; --i) {
            const std::uint64_t part = rest << 32 | limbs[i];
            limbs[i] = static_cast<std::uint32_t>(part / kChunk);
            rest = part % kChunk;
        }
        chunks[n++] = static_cast<std::uint32_t>(rest);
    } while ((limbs[0] | limbs[1] | limbs[2] | limbs[3]) != 0);
    out = put_uint(out, chunks[n - 1]);
    // Inner chunks keep their leading zeros: nine digits each.
    for (int c = n - 2; c >= 0; --c) {
        std::uint32_t digits = chunks[c];
        for (int i = 8; i >= 0; --i) {
            out[i] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        }
        out += 9;
    }
    return out;
}

}  // namespace

char* format_fixed6_large(float v, char* out)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t exponent = bits >> 23 & 0xFF;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    // The C library prints the sign of NaN too.
    if (bits >> 31)
        *out++ = '-';
    if (exponent == 0xFF) {
        std::memcpy(out, mantissa ? "nan" : "inf", 3);
        return out + 3;
    }
    // |v| >= 2^24 is a whole number below 2^128: print it exactly.
    out = put_shifted(out, mantissa | 0x800000u, exponent - 127 - 23);
    std::memcpy(out, ".000000", 7);
    return out + 7;
}
