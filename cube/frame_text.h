// The constant pieces of the trace's lines, shared by both frame formatters.
// Everything here has internal linkage: the formatters are built for
// different processors, and must not share a compiled copy of anything.
#pragma once

#include <cstddef>
#include <cstring>

namespace frame_text {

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

static inline char* put(char* out, Text t)
{
    std::memcpy(out, t.data, t.size);
    return out + t.size;
}

// Line k's start (k = 0 to 11, three per face index i = k / 3) and the two
// corners it joins: front edge i to j, back edge i + 4 to j + 4, and
// connecting i to i + 4, with j = (i + 1) mod 4.
static constexpr Text line_start(int k)
{
    return k == 0 ? kFirstFront : k % 3 == 0 ? kFront : k % 3 == 1 ? kBack : kConnect;
}
static constexpr int line_from(int k)
{
    return k / 3 + (k % 3 == 1 ? 4 : 0);
}
static constexpr int line_to(int k)
{
    const int i = k / 3, j = (i + 1) % 4;
    return k % 3 == 0 ? j : k % 3 == 1 ? j + 4 : i + 4;
}

}  // namespace frame_text
