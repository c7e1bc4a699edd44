#include "trace.h"

#include <cstdint>
#include <cstring>

#include "corner_lanes.h"
#include "fixed6_lanes.h"
#include "format_float.h"
#include "frame_text.h"
#include "output.h"
#include "processor.h"
#include "trace_paths.h"

namespace {

using namespace frame_text;

// A point's text "x,y", followed by " to ": the first point of a line is
// copied with it in one move.
struct Point2D {
    char text[2 * kMaxFixed6Chars + 5];
    std::size_t size;  // without " to "
};

// A point's text is nearly always short: one fixed 32-byte move, which the
// compiler inlines, beats a call for a copy of variable size. The frame
// buffer's slack takes the bytes written past the end.
constexpr std::size_t kShortPoint = 32;
static_assert(sizeof(Point2D::text) >= kShortPoint);

// A frame whose points are all short (numbers of up to five integer
// digits, as nearly all are) is put together with no size check per
// copy: one check for the frame, not 24.
template <bool AllShort>
char* put_point(char* out, const Point2D& p, std::size_t size)
{
    if (AllShort || size <= kShortPoint)
        std::memcpy(out, p.text, kShortPoint);
    else
        std::memcpy(out, p.text, size);
    return out + size;
}

// A line without its line end, which the next piece brings.
template <bool AllShort>
char* put_edge(char* out, Text start, const Point2D& a, const Point2D& b)
{
    out = put(out, start);
    out = put_point<AllShort>(out, a, a.size + kTo.size);
    return put_point<AllShort>(out, b, b.size);
}

template <bool AllShort>
[[gnu::always_inline]] inline char* put_lines(char* out, const Point2D* points)
{
    // Unrolled, every piece's size but the points' is a constant. Inlined
    // into each formatter: a call would save and restore registers for a
    // few hundred instructions, once a frame.
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k)
        out = put_edge<AllShort>(out, line_start(k), points[line_from(k)], points[line_to(k)]);
    *out++ = '\n';
    return out;
}

// Any numbers, one at a time.
std::size_t format_frame_any(const Point3D* corners, char* out)
{
    // Each corner appears in six of the 48 numbers: format each point once.
    Point2D points[8];
    std::size_t longest = 0;
    for (int i = 0; i < 8; ++i) {
        const float x = corners[i].x, y = corners[i].y;
        char* p = points[i].text;
        Fixed6Parts parts{}, partsY{};
        if (std::memcmp(&x, &y, sizeof x) == 0 && fixed6_parts(x, &parts)) {
            // The bounce moves x and y alike, so in the first ten million
            // frames they are mostly the same float: its digits serve twice.
            p = put_fixed6(parts, p);
            *p++ = ',';
            p = put_fixed6(parts, p);
        } else if (const bool xSplit = fixed6_parts(x, &parts), ySplit = fixed6_parts(y, &partsY); xSplit && ySplit) {
            // Both values split before any digit is written: the two
            // computations overlap.
            p = put_fixed6(parts, p);
            *p++ = ',';
            p = put_fixed6(partsY, p);
        } else {
            p = format_fixed6(x, p);
            *p++ = ',';
            p = format_fixed6(y, p);
        }
        points[i].size = static_cast<std::size_t>(p - points[i].text);
        longest = points[i].size > longest ? points[i].size : longest;
        std::memcpy(p, kTo.data, kTo.size);
    }
    char* const end = longest + kTo.size <= kShortPoint ? put_lines<true>(out, points) : put_lines<false>(out, points);
    return static_cast<std::size_t>(end - out);
}

// A frame's sixteen numbers, all below 1000 in magnitude, split four at a
// time: number n is x of corner n for n below 8, y of corner n - 8 above.
struct FrameNumbers {
    alignas(16) std::uint32_t negative[16], whole[16], high[16], low[16];  // negative: the sign bit
};

// Numbers first to first + 3, from their lanes and their magnitudes.
void keep_numbers(FrameNumbers& numbers, int first, __m128 v, __m128 magnitude)
{
    const auto keep = [first](std::uint32_t* group, __m128i lanes) {
        _mm_store_si128(reinterpret_cast<__m128i*>(group + first), lanes);
    };
    const fixed6_lanes::Groups g = fixed6_lanes::split(magnitude);
    keep(numbers.negative, _mm_srli_epi32(_mm_castps_si128(v), 31));
    keep(numbers.whole, g.whole);
    keep(numbers.high, g.high);
    keep(numbers.low, g.low);
}

char* put_number(char* out, const FrameNumbers& numbers, int n)
{
    // The C library prints the sign of negative zero and of tiny negatives
    // that round to zero.
    *out = '-';
    out = fixed6::put_plain(out + numbers.negative[n], numbers.whole[n]);
    return fixed6::put_decimals(out, numbers.high[n], numbers.low[n]);
}

// SameXY: every corner's y is its x, bit for bit, as in the first ten
// million frames, where the bounce moves x and y alike: x's groups serve
// twice, and y's are never split.
template <bool SameXY>
void put_points(const FrameNumbers& numbers, Point2D* points)
{
    // Unrolled, every place in the numbers and the points is a constant.
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        char* p = put_number(points[i].text, numbers, i);
        *p++ = ',';
        p = put_number(p, numbers, SameXY ? i : 8 + i);
        points[i].size = static_cast<std::size_t>(p - points[i].text);
        std::memcpy(p, kTo.data, kTo.size);
    }
}

}  // namespace

// Nearly every frame's numbers are below 1000 in magnitude: their
// arithmetic is done four at a time, their digits then looked up.
std::size_t format_frame_baseline(const Point3D* corners, char* out)
{
    using namespace fixed6_lanes;
    const corner_lanes::Coordinates low = corner_lanes::load(corners), high = corner_lanes::load(corners + 4);
    const __m128 x0 = magnitude(low.x), x1 = magnitude(high.x), y0 = magnitude(low.y), y1 = magnitude(high.y);
    // Tested lane by lane: a maximum would drop a NaN.
    const __m128 fits =
        _mm_and_ps(_mm_and_ps(below_1000(x0), below_1000(x1)), _mm_and_ps(below_1000(y0), below_1000(y1)));
    if (_mm_movemask_ps(fits) != 0xF)
        return format_frame_any(corners, out);
    FrameNumbers numbers;
    keep_numbers(numbers, 0, low.x, x0);
    keep_numbers(numbers, 4, high.x, x1);
    // Every point's text is then at most 27 bytes with " to ": the frame's
    // lines take no size check.
    Point2D points[8];
    using corner_lanes::same_bits;
    if (_mm_movemask_epi8(_mm_and_si128(same_bits(low.x, low.y), same_bits(high.x, high.y))) == 0xFFFF) {
        put_points<true>(numbers, points);
    } else {
        keep_numbers(numbers, 8, low.y, y0);
        keep_numbers(numbers, 12, high.y, y1);
        put_points<false>(numbers, points);
    }
    return static_cast<std::size_t>(put_lines<true>(out, points) - out);
}

std::size_t format_frame(const Point3D* corners, char* out)
{
#if CUBE_WIDE_BUILDS
    if (processor_has_avx2())
        return format_frame_wide(corners, out);
#endif
    return format_frame_baseline(corners, out);
}

std::size_t format_frames(const Point3D* first, const Point3D* second, char* out)
{
#if CUBE_WIDE_BUILDS
    if (processor_has_avx2())
        return format_frames_wide(first, second, out);
#endif
    const std::size_t size = format_frame_baseline(first, out);
    return size + format_frame_baseline(second, out + size);
}

const Point3D* pair_with(const Point3D* corners)
{
    static Point3D kept[8];
    static bool waiting = false;
    waiting = !waiting;
    if (!waiting)
        return kept;
    std::memcpy(kept, corners, sizeof kept);
    return nullptr;
}

void draw_cube(const Point3D* corners, const std::int32_t* /*area*/)
{
    // A frame held back for its pair is invisible in blocks and pages; a
    // terminal shows each frame when it is complete.
    if (output_frame_by_frame())
        output_commit(format_frame(corners, output_space(kMaxFrameBytes)));
    else if (const Point3D* first = pair_with(corners))
        output_commit(format_frames(first, corners, output_space(2 * kMaxFrameBytes)));
}
