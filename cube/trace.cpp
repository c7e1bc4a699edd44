#include "trace.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "format_float.h"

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

constexpr Text kFront = text("Drawing front edge from ");
constexpr Text kBack = text("Drawing back edge from ");
constexpr Text kConnect = text("Connecting front to back edge ");
constexpr Text kTo = text(" to ");

char* put(char* out, Text t)
{
    std::memcpy(out, t.data, t.size);
    return out + t.size;
}

struct Point2D {
    char text[2 * kMaxFixed6Chars + 1];  // "x,y"
    std::size_t size;
};

// A point's text is nearly always short: one fixed 32-byte move, which the
// compiler inlines, beats a call for a copy of variable size. The frame
// buffer's slack takes the bytes written past the end.
constexpr std::size_t kShortPoint = 32;
static_assert(sizeof(Point2D::text) >= kShortPoint);

char* put_point(char* out, const Point2D& p)
{
    if (p.size <= kShortPoint)
        std::memcpy(out, p.text, kShortPoint);
    else
        std::memcpy(out, p.text, p.size);
    return out + p.size;
}

char* put_edge(char* out, Text prefix, const Point2D& a, const Point2D& b)
{
    out = put(out, prefix);
    out = put_point(out, a);
    out = put(out, kTo);
    out = put_point(out, b);
    *out++ = '\n';
    return out;
}

[[noreturn]] void write_error(int error)
{
    const char* reason = std::strerror(error);
    const char prefix[] = "cube: write error: ";
    // Standard error may be gone too: nothing more can be done then.
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    std::_Exit(1);
}

// Writes all of it or ends the process: a trace with a gap would be
// silently corrupt, and an output that fails once (closed, full, a reader
// gone while SIGPIPE is ignored) will not take the rest either. So what was
// written is always an exact prefix of the trace. A closed pipe still ends
// the process through SIGPIPE where that is not ignored.
void write_all(const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, p, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking output: wait until it takes more.
                pollfd out{STDOUT_FILENO, POLLOUT, 0};
                ::poll(&out, 1, -1);
                continue;
            }
            write_error(errno);
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
}

// One pipe's worth: a reader is woken once per full pipe buffer.
constexpr std::size_t kBlockBytes = 64 * 1024;
char block[kBlockBytes];
std::size_t blockUsed = 0;

// Decided once at start-up; a namespace-scope value needs no guarded local
// static, which would pull the C++ runtime library into the process.
const bool toTerminal = ::isatty(STDOUT_FILENO) == 1;

}  // namespace

std::size_t format_frame(const Point3D* corners, char* out)
{
    // Each corner appears in six of the 48 numbers: format each point once.
    Point2D points[8];
    for (int i = 0; i < 8; ++i) {
        char* p = format_fixed6(corners[i].x, points[i].text);
        *p++ = ',';
        p = format_fixed6(corners[i].y, p);
        points[i].size = static_cast<std::size_t>(p - points[i].text);
    }

    char* const start = out;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        out = put_edge(out, kFront, points[i], points[j]);
        out = put_edge(out, kBack, points[i + 4], points[j + 4]);
        out = put_edge(out, kConnect, points[i], points[i + 4]);
    }
    return static_cast<std::size_t>(out - start);
}

void draw_cube(const Point3D* corners, const std::int32_t* /*area*/)
{
    blockUsed += format_frame(corners, block + blockUsed);
    if (toTerminal || kBlockBytes - blockUsed < kMaxFrameBytes) {
        write_all(block, blockUsed);
        blockUsed = 0;
    }
}
