#include "format_float.h"

#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 u128;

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

char* put_uint128(char* out, u128 v)
{
    constexpr std::uint64_t kChunk = 10000000000000000000ull;  // 10^19
    if (v < kChunk)
        return put_uint(out, static_cast<std::uint64_t>(v));
    out = put_uint128(out, v / kChunk);
    // Inner chunks keep their leading zeros: 19 digits each.
    std::uint64_t low = static_cast<std::uint64_t>(v % kChunk);
    char tmp[19];
    for (int i = 18; i >= 0; --i) {
        tmp[i] = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    std::memcpy(out, tmp, sizeof tmp);
    return out + sizeof tmp;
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
    const u128 whole = static_cast<u128>(mantissa | 0x800000u) << (exponent - 127 - 23);
    out = put_uint128(out, whole);
    std::memcpy(out, ".000000", 7);
    return out + 7;
}
