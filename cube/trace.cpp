#include "trace.h"

#include <cstring>

#include "format_float.h"
#include "output.h"

namespace {

struct Text {
    const char* data;
    std::size_t size;
};

template <std::size_t N>
constexpr Text text(const char (&s)[N])
{
    return {s, N - 1};
}

// Each line's end and the next line's start are one piece: one copy fewer.
constexpr Text kFirstFront = text("Drawing front edge from ");
constexpr Text kFront = text("\nDrawing front edge from ");
constexpr Text kBack = text("\nDrawing back edge from ");
constexpr Text kConnect = text("\nConnecting front to back edge ");
constexpr Text kTo = text(" to ");

char* put(char* out, Text t)
{
    std::memcpy(out, t.data, t.size);
    return out + t.size;
}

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

char* put_point(char* out, const Point2D& p, std::size_t size)
{
    if (size <= kShortPoint)
        std::memcpy(out, p.text, kShortPoint);
    else
        std::memcpy(out, p.text, size);
    return out + size;
}

// A line without its line end, which the next piece brings.
char* put_edge(char* out, Text start, const Point2D& a, const Point2D& b)
{
    out = put(out, start);
    out = put_point(out, a, a.size + kTo.size);
    return put_point(out, b, b.size);
}

}  // namespace

std::size_t format_frame(const Point3D* corners, char* out)
{
    // Each corner appears in six of the 48 numbers: format each point once.
    Point2D points[8];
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
        } else if (fixed6_parts(x, &parts) & fixed6_parts(y, &partsY)) {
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
        std::memcpy(p, kTo.data, kTo.size);
    }

    char* const start = out;
    // Unrolled, every piece's size but the points' is a constant.
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        out = put_edge(out, i == 0 ? kFirstFront : kFront, points[i], points[j]);
        out = put_edge(out, kBack, points[i + 4], points[j + 4]);
        out = put_edge(out, kConnect, points[i], points[i + 4]);
    }
    *out++ = '\n';
    return static_cast<std::size_t>(out - start);
}

void draw_cube(const Point3D* corners, const std::int32_t* /*area*/)
{
    output_commit(format_frame(corners, output_space(kMaxFrameBytes)));
}
