// clock-preview: renders one frame of the clock into a PNG file, with the
// clock's own drawing code and no framebuffer.
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "png_file.h"

namespace {

constexpr const char* kUsage =
    "usage: clock-preview [--time 'YYYY-MM-DD HH:MM:SS'] [--countdown N] [--size WIDTHxHEIGHT]\n"
    "                     [--output FILE]\n"
    "  --time       local time to show (default: now)\n"
    "  --countdown  countdown value, 0 to 60 (default: 60)\n"
    "  --size       virtual screen size, 1 to 16384 each way (default: 800x600)\n"
    "  --output     PNG file to write (default: clock.png)\n";

int usage_error(const char* what, const char* value)
{
    std::fprintf(stderr, "clock-preview: %s: '%s'\n%s", what, value, kUsage);
    return 2;
}

// A whole decimal number in [low, high], nothing before or after it.
bool parse_int(const char* text, long low, long high, long* value)
{
    if (*text < '0' || *text > '9')
        return false;
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool parse_size(const char* text, std::uint32_t* width, std::uint32_t* height)
{
    const char* x = std::strchr(text, 'x');
    if (x == nullptr || x - text > 10)
        return false;
    char first[12] = {};
    std::memcpy(first, text, static_cast<std::size_t>(x - text));
    long w, h;
    if (!parse_int(first, 1, 16384, &w) || !parse_int(x + 1, 1, 16384, &h))
        return false;
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return true;
}

// A real local time: strptime alone would take the 31st of February.
bool parse_time(const char* text, std::tm* local)
{
    std::tm t{};
    const char* end = strptime(text, "%Y-%m-%d %H:%M:%S", &t);
    if (end == nullptr || *end != '\0')
        return false;
    std::tm normalised = t;
    normalised.tm_isdst = -1;
    if (std::mktime(&normalised) == -1 || normalised.tm_mday != t.tm_mday || normalised.tm_mon != t.tm_mon ||
        normalised.tm_year != t.tm_year)
        return false;
    t.tm_isdst = normalised.tm_isdst;
    t.tm_wday = normalised.tm_wday;
    t.tm_yday = normalised.tm_yday;
    *local = t;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    long countdownValue = 60;
    std::uint32_t width = 800, height = 600;
    const char* output = "clock.png";

    const option options[] = {{"time", required_argument, nullptr, 't'}, {"countdown", required_argument, nullptr, 'c'},
                              {"size", required_argument, nullptr, 's'}, {"output", required_argument, nullptr, 'o'},
                              {"help", no_argument, nullptr, 'h'},       {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "t:c:s:o:h", options, nullptr)) != -1;) {
        switch (c) {
            case 't':
                if (!parse_time(optarg, &local))
                    return usage_error("invalid time", optarg);
                break;
            case 'c':
                if (!parse_int(optarg, 0, 60, &countdownValue))
                    return usage_error("invalid countdown", optarg);
                break;
            case 's':
                if (!parse_size(optarg, &width, &height))
                    return usage_error("invalid size", optarg);
                break;
            case 'o':
                if (*optarg == '\0')
                    return usage_error("invalid output file", optarg);
                output = optarg;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            default:
                return usage_error("unknown or incomplete option", argv[optind - 1]);
        }
    }
    if (optind < argc)
        return usage_error("unexpected argument", argv[optind]);

    const fb_var_screeninfo vinfo = canvas_screen(width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);

    draw_frame(pixels.data(), &local, static_cast<int>(countdownValue), vinfo);
    return write_png(output, pixels.data(), width, height) ? 0 : 1;
}
