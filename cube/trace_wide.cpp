// The frame formatter for processors with AVX2: the sixteen numbers of a
// frame (x and y of the eight corners) are split into digits side by side
// in vector registers, and each point's text "x,y to " is put together in
// one register by two byte shuffles, so that every piece of a line is one
// store. Built with -mavx2; called only where the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame_text.h"
#include "trace_paths.h"

namespace {

// Everything below is inlined into the one frame function: across calls
// the compiler would build every constant again, and pass the numbers'
// texts through memory.
#define WIDE_INLINE inline __attribute__((always_inline))

// The compiler would turn a multiplication by a small constant into shifts
// and adds, which compete with the byte shuffles for the same two vector
// pipes; an opaque factor keeps the one multiply.
WIDE_INLINE __m256i opaque(__m256i factor)
{
    __asm__("" : "+x"(factor));
    return factor;
}

// The sixteen numbers of a frame: x and y of corners 0 to 3 as x0 x1 x2 x3
// | y0 y1 y2 y3, and of corners 4 to 7 alike, so that a point's x and y
// end up in the two halves of one register.
struct Numbers {
    __m256 low, high;
};

WIDE_INLINE Numbers load_numbers(const Point3D* corners)
{
    // Corners are x y z in a row: three loads cover eight corners, x0 y0 z0
    // x1 y1 z1 x2 y2 | z2 x3 y3 z3 x4 y4 z4 x5 | y5 z5 x6 y6 z6 x7 y7 z7.
    const float* f = &corners->x;
    const __m256 a = _mm256_loadu_ps(f), b = _mm256_loadu_ps(f + 8), c = _mm256_loadu_ps(f + 16);
    return {_mm256_blend_ps(_mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 3, 6, 0, 1, 4, 7, 0)),
                            _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 0, 2)), 0x88),
            _mm256_blend_ps(_mm256_permutevar8x32_ps(b, _mm256_setr_epi32(4, 7, 0, 0, 5, 0, 0, 0)),
                            _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(0, 0, 2, 5, 0, 0, 3, 6)), 0xEC)};
}

// round(|v| * 10^6) for |v| < 1000, rounded half to even as the C library
// rounds the exact value: the double product is exact, and adding 2^52
// rounds it to an integer, which the sum's low 32 bits then hold.
WIDE_INLINE __m256i scaled(__m256 magnitude)
{
    const __m256d scale = _mm256_set1_pd(1e6), shift = _mm256_set1_pd(0x1p52);
    const __m256d low = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(magnitude)), scale), shift);
    const __m256d high =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(magnitude, 1)), scale), shift);
    // The low halves, in the order n0 n1 n4 n5 | n2 n3 n6 n7, then put right.
    const __m256 packed = _mm256_shuffle_ps(_mm256_castpd_ps(low), _mm256_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_permute4x64_epi64(_mm256_castps_si256(packed), _MM_SHUFFLE(3, 1, 2, 0));
}

// A number's text "[-]A.BC": A its whole part (below 1000), B and C the
// first and last three of its six decimals.
struct Groups {
    __m256i whole, high, low;
};

WIDE_INLINE Groups split(__m256 magnitude)
{
    const __m256i n = scaled(magnitude);
    // The whole part is |v| cut to an integer, unless the decimals round up
    // to 10^6: n - whole * 10^6 lies in [0, 10^6].
    __m256i whole = _mm256_cvttps_epi32(magnitude);
    __m256i decimals = _mm256_sub_epi32(n, _mm256_mullo_epi32(whole, _mm256_set1_epi32(1000000)));
    const __m256i carry = _mm256_cmpeq_epi32(decimals, _mm256_set1_epi32(1000000));
    whole = _mm256_sub_epi32(whole, carry);
    decimals = _mm256_andnot_si256(carry, decimals);
    // decimals / 1000 in float, cut to an integer: the decimals are exact
    // in float and 0.001f is a little above 1/1000, so the rounded product
    // is never below the quotient's whole part, and, below 1000, less than
    // 1e-4 above the quotient: short of the next integer, which a remainder
    // of 999 leaves 0.001 away.
    const __m256 quotient = _mm256_mul_ps(_mm256_cvtepi32_ps(decimals), _mm256_set1_ps(0.001f));
    const __m256i high = _mm256_cvttps_epi32(quotient);
    const __m256i low = _mm256_sub_epi32(decimals, _mm256_mullo_epi32(high, opaque(_mm256_set1_epi32(1000))));
    return {whole, high, low};
}

// Numbers below 1000 in 16-bit lanes as hundreds, tens and units:
// g * 656 >> 16 is g / 100 and r * 6554 >> 16 is r / 10 for every g < 1000
// and r < 100.
struct Digits {
    __m256i hundreds, tens, units;
};

WIDE_INLINE Digits digits(__m256i g)
{
    const __m256i h = _mm256_mulhi_epu16(g, _mm256_set1_epi16(656));
    const __m256i r = _mm256_sub_epi16(g, _mm256_mullo_epi16(h, opaque(_mm256_set1_epi16(100))));
    const __m256i t = _mm256_mulhi_epu16(r, _mm256_set1_epi16(6554));
    return {h, t, _mm256_sub_epi16(r, _mm256_mullo_epi16(t, opaque(_mm256_set1_epi16(10))))};
}

constexpr int bytes(char a, char b, char c, char d)
{
    return static_cast<unsigned char>(a) | static_cast<unsigned char>(b) << 8 | static_cast<unsigned char>(c) << 16 |
           static_cast<unsigned char>(d) << 24;
}

// Eight numbers' texts, each in a 16-byte lane, and how far each text
// starts into its lane.
struct Texts {
    __m256i lane[4];  // point k's x and y, in the low and the high half
    __m256i start;    // 32-bit lanes, in the numbers' order
};

// A lane holds "-hhh" ".hhh" "lll," "to  " for an x, "-hhh" ".hhh" "lll "
// "to  " for a y: the whole part's digits with a minus before them, then
// the decimals, then what follows the number in a point's text: "," after
// x, " to " after y. The text starts at the first digit of the whole part
// that is not a leading zero (the units always count), or at the byte
// before it for a negative number; a negative number's leading zeros
// become minus signs, so the byte before is always one.
// lows holds the last three decimals of all sixteen numbers, the first
// eight's in its low halves.
//
// The registers, step by step, for the four points q = 0 to 3 of this call
// (corners 0 to 3 where first is set, else 4 to 7). "|" parts the two
// 128-bit halves: every step below works within a half, so the low half
// carries the x values and the high half the y values throughout. W, H and
// L are a number's whole part and its first and last three decimals, each
// below 1000; each of h, t, u is one digit's byte.
//
//   register                lanes      low half (x)                       | high half (y)
//   v                       32 bits    x0 x1 x2 x3                        | y0 y1 y2 y3
//   wholeAndHigh.*          16 bits    W0 W1 W2 W3 H0 H1 H2 H3 of x       | the same of y
//   lows.* (of the frame)   16 bits    L0 L1 L2 L3 of corners 0-3, of 4-7 | the same of y
//   whole                   32 bits    "-htu" of x0 to x3                 | of y0 to y3
//   high                    32 bits    ".htu" of x0 to x3                 | of y0 to y3
//   low                     32 bits    "htu," of x0 to x3                 | "htu " of y0 to y3
//   wholeHighLo, ...Hi      32 bits    whole high of q = 0, 1 (Lo), 2, 3  | the same of y
//   lowToLo, ...Hi          32 bits    low "to  " of q = 0, 1 (Lo), 2, 3  | the same of y
//   lane[q]                 bytes      x_q's "-htu.htuhtu,to  "           | y_q's "-htu.htuhtu to  "
//
// In whole, a leading zero of a number below 100 or 10 becomes a minus
// sign where the number is negative (the '0' less 3).
WIDE_INLINE Texts texts(__m256 v, const Groups& g, const Digits& lows, bool first)
{
    // The whole parts and the decimals' first halves of these eight.
    const Digits wholeAndHigh = digits(_mm256_packus_epi32(g.whole, g.high));
    const __m256i sign = _mm256_srai_epi32(_mm256_castps_si256(v), 31);
    const __m256i below10 = _mm256_cmpgt_epi32(_mm256_set1_epi32(10), g.whole);
    const __m256i below100 = _mm256_cmpgt_epi32(_mm256_set1_epi32(100), g.whole);

    // Bytes 1 to 3 of a 32-bit lane: h, t, u; packing and unpacking in the
    // same halves keeps the numbers' order.
    const __m256i wholeLow = _mm256_slli_epi16(wholeAndHigh.hundreds, 8);
    const __m256i wholeHigh = _mm256_or_si256(wholeAndHigh.tens, _mm256_slli_epi16(wholeAndHigh.units, 8));
    __m256i whole =
        _mm256_add_epi32(_mm256_unpacklo_epi16(wholeLow, wholeHigh), _mm256_set1_epi32(bytes('-', '0', '0', '0')));
    const __m256i high =
        _mm256_add_epi32(_mm256_unpackhi_epi16(wholeLow, wholeHigh), _mm256_set1_epi32(bytes('.', '0', '0', '0')));
    // '0' - 3 is '-'.
    const __m256i zeros = _mm256_or_si256(_mm256_and_si256(below100, _mm256_set1_epi32(bytes(0, 3, 0, 0))),
                                          _mm256_and_si256(below10, _mm256_set1_epi32(bytes(0, 0, 3, 0))));
    whole = _mm256_sub_epi32(whole, _mm256_and_si256(zeros, sign));
    // Bytes 0 to 2: h, t, u, then the separator.
    const __m256i lowLow = _mm256_or_si256(lows.hundreds, _mm256_slli_epi16(lows.tens, 8));
    const __m256i lowPacked =
        first ? _mm256_unpacklo_epi16(lowLow, lows.units) : _mm256_unpackhi_epi16(lowLow, lows.units);
    const __m256i separators = _mm256_setr_epi32(
        bytes('0', '0', '0', ','), bytes('0', '0', '0', ','), bytes('0', '0', '0', ','), bytes('0', '0', '0', ','),
        bytes('0', '0', '0', ' '), bytes('0', '0', '0', ' '), bytes('0', '0', '0', ' '), bytes('0', '0', '0', ' '));
    const __m256i low = _mm256_add_epi32(lowPacked, separators);
    const __m256i to = _mm256_set1_epi32(bytes('t', 'o', ' ', ' '));

    const __m256i wholeHighLo = _mm256_unpacklo_epi32(whole, high), wholeHighHi = _mm256_unpackhi_epi32(whole, high);
    const __m256i lowToLo = _mm256_unpacklo_epi32(low, to), lowToHi = _mm256_unpackhi_epi32(low, to);
    Texts t;
    t.lane[0] = _mm256_unpacklo_epi64(wholeHighLo, lowToLo);
    t.lane[1] = _mm256_unpackhi_epi64(wholeHighLo, lowToLo);
    t.lane[2] = _mm256_unpacklo_epi64(wholeHighHi, lowToHi);
    t.lane[3] = _mm256_unpackhi_epi64(wholeHighHi, lowToHi);
    // Leading zeros: 2 below 10, 1 below 100; the text starts one byte
    // after them, or at the last of them for a negative number.
    t.start = _mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(1), _mm256_add_epi32(below10, below100)), sign);
    return t;
}

// How a point's text "x,y to ", at most 11 + 1 + 11 + 4 bytes, is put
// together from its lane of texts (x in the low half, y in the high), for
// each pair of starts: row 4 * yStart + xStart. Byte k of the text is
// byte k + xStart of x up to x's end, with its comma at 11 - xStart, and
// byte k + xStart + yStart - 12 of y after it. Each row shuffles in x's
// bytes or y's and zeroes the others (an index with its top bit set), so
// that the two shuffles' results combine by OR. An index past 15 wraps
// round within a half, but only past the text; bytes past the text are
// left over. A table, not the indexes worked out per point: the vector
// pipes that shuffle are the formatter's busiest, and loads are cheap.
struct PointShuffles {
    alignas(32) signed char fromX[16][32], fromY[16][32];
    constexpr PointShuffles() : fromX(), fromY()
    {
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 32; ++k) {
                const int xStart = i % 4, yStart = i / 4;
                // In the high half every byte is y's.
                const bool isY = k + xStart > 11;
                fromX[i][k] = static_cast<signed char>(isY ? -128 : k + xStart);
                fromY[i][k] = static_cast<signed char>(isY ? k + xStart + yStart - 12 : -128);
            }
    }
};
constexpr PointShuffles kPointShuffles{};

// row16: the row's number times 16, so that the row's offset in bytes
// (times 32) is one step of the address.
//
//   register                 bytes 0 to 15                         | 16 to 31
//   lane                     x's "-htu.htuhtu,to  "                | y's "-htu.htuhtu to  "
//   y                        y's text                              | y's text again
//   shuffled by fromX        x's text from its start, to its comma | zero
//   shuffled by fromY        zero up to x's comma, then y's text   | the rest of y's text, " to "
//   the two ORed             "x,y to " from byte 0, then leftovers past the text
WIDE_INLINE __m256i point_text(__m256i lane, unsigned row16)
{
    const auto row = [row16](const signed char(&rows)[16][32]) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(&rows[0][0] + 2 * row16));
    };
    const __m256i y = _mm256_permute2x128_si256(lane, lane, 0x11);
    return _mm256_or_si256(_mm256_shuffle_epi8(lane, row(kPointShuffles.fromX)),
                           _mm256_shuffle_epi8(y, row(kPointShuffles.fromY)));
}

// For each 8-bit mask, bit q of it in bit 4 of byte q and bit q + 4 in
// bit 6 of byte q (q = 0 to 3).
struct StartPairs {
    std::uint32_t of[256];
    constexpr StartPairs() : of()
    {
        for (unsigned m = 0; m < 256; ++m)
            for (unsigned q = 0; q < 4; ++q)
                of[m] |= ((m >> q & 1) | (m >> (q + 4) & 1) << 2) << (8 * q + 4);
    }
};
constexpr StartPairs kStartPairs{};

// The points' texts, and their sizes without " to ".
struct PointTexts {
    __m256i text[8];
    alignas(8) std::uint8_t size[8];
};

// A bit of each number's start, x0 to x3 then y0 to y3, as 8 bits.
WIDE_INLINE unsigned start_bit(__m256i start, int bit)
{
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(start, 31 - bit))));
}

WIDE_INLINE void put_numbers(__m256 v, const Groups& g, const Digits& lows, bool first, PointTexts& points)
{
    const Texts t = texts(v, g, lows, first);
    // Byte q: 16 times point q's row, its x start plus 4 times its y start.
    const std::uint32_t starts = kStartPairs.of[start_bit(t.start, 0)] | kStartPairs.of[start_bit(t.start, 1)] << 1;
    const int base = first ? 0 : 4;
    for (int q = 0; q < 4; ++q)
        points.text[base + q] = point_text(t.lane[q], static_cast<std::uint8_t>(starts >> 8 * q));
    // x takes 12 - xStart bytes with its comma, y 11 - yStart without " to ".
    const std::uint32_t sizes = 0x17171717u - (starts >> 4 & 0x03030303u) - (starts >> 6 & 0x03030303u);
    std::memcpy(&points.size[base], &sizes, sizeof sizes);
}

// Line k's start, at most 31 bytes, in one store of 32.
struct LineStarts {
    alignas(32) char text[12][32];
    constexpr LineStarts() : text()
    {
        for (int k = 0; k < 12; ++k)
            for (std::size_t i = 0; i < frame_text::line_start(k).size; ++i)
                text[k][i] = frame_text::line_start(k).data[i];
    }
};
constexpr LineStarts kLineStarts{};

WIDE_INLINE char* put_start(char* out, int k)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLineStarts.text[k])));
    return out + frame_text::line_start(k).size;
}

// A point's text, and the bytes after it up to 32, which what follows
// overwrites.
WIDE_INLINE char* put_point(char* out, __m256i text, std::ptrdiff_t size)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
    return out + size;
}

// Below 1000 the whole part has at most three digits; anything else,
// infinities and NaN included, goes the baseline's way.
WIDE_INLINE bool fits(const Numbers& v)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(1000.0f);
    return (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(v.low, absMask), limit, _CMP_LT_OQ)) &
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(v.high, absMask), limit, _CMP_LT_OQ))) == 0xFF;
}

// A frame's numbers split into digit groups.
struct FrameGroups {
    Groups low, high;
    Digits lows;
};

WIDE_INLINE FrameGroups groups_of(const Numbers& v)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    FrameGroups g;
    g.low = split(_mm256_and_ps(v.low, absMask));
    g.high = split(_mm256_and_ps(v.high, absMask));
    g.lows = digits(_mm256_packus_epi32(g.low.low, g.high.low));
    return g;
}

WIDE_INLINE char* put_lines(const PointTexts& points, char* out)
{
    using namespace frame_text;
    // Only stores: the texts are never read back from memory.
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k) {
        const int from = line_from(k), to = line_to(k);
        out = put_start(out, k);
        out = put_point(out, points.text[from], points.size[from] + kTo.size);
        // The next line's start overwrites the " to " after it.
        out = put_point(out, points.text[to], points.size[to]);
    }
    *out++ = '\n';
    return out;
}

}  // namespace

std::size_t format_frame_wide(const Point3D* corners, char* out)
{
    const Numbers v = load_numbers(corners);
    if (!fits(v))
        return format_frame_baseline(corners, out);
    const FrameGroups g = groups_of(v);
    PointTexts points;
    put_numbers(v.low, g.low, g.lows, true, points);
    put_numbers(v.high, g.high, g.lows, false, points);
    return static_cast<std::size_t>(put_lines(points, out) - out);
}

std::size_t format_frames_wide(const Point3D* first, const Point3D* second, char* out)
{
    const Numbers a = load_numbers(first), b = load_numbers(second);
    if (!fits(a) || !fits(b)) {
        const std::size_t size = format_frame_wide(first, out);
        return size + format_frame_wide(second, out + size);
    }
    // One frame's numbers are a chain of dependent steps, from the loads to
    // the digits; two frames' chains side by side keep more of the
    // processor busy. The points' texts are then put together and written
    // frame by frame: the first frame's lines are stored while the second's
    // texts are being shuffled together, where the shuffles of both first
    // and then all the stores kept one pipe waiting on the other.
    const FrameGroups ga = groups_of(a), gb = groups_of(b);
    PointTexts pa, pb;
    put_numbers(a.low, ga.low, ga.lows, true, pa);
    put_numbers(a.high, ga.high, ga.lows, false, pa);
    char* const middle = put_lines(pa, out);
    put_numbers(b.low, gb.low, gb.lows, true, pb);
    put_numbers(b.high, gb.high, gb.lows, false, pb);
    char* const end = put_lines(pb, middle);
    return static_cast<std::size_t>(end - out);
}
