// clock-preview: renders one frame of the clock into a PNG file, with the
// clock's own drawing code and no framebuffer.
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "canvas_screen.h"
#include "frame.h"
#include "panel_sources.h"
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

// Digits at text[from, from + count), as a number.
bool digits(const char* text, int from, int count, int* value)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

bool leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Exactly "YYYY-MM-DD HH:MM:SS": a date of the calendar, hours 00 to 23,
// minutes and seconds 00 to 59, and second 60 only where a leap second can
// be inserted (23:59:60 on 30 June or 31 December). The time must exist in
// the local time zone: one inside a daylight-saving gap is refused; one of
// the hour that repeats is shown as given.
bool parse_time(const char* text, std::tm* local)
{
    int year, month, day, hour, minute, second;
    if (std::strlen(text) != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || !digits(text, 0, 4, &year) || !digits(text, 5, 2, &month) || !digits(text, 8, 2, &day) ||
        !digits(text, 11, 2, &hour) || !digits(text, 14, 2, &minute) || !digits(text, 17, 2, &second))
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap_year(year)) || hour > 23 ||
        minute > 59 || second > 60)
        return false;
    if (second == 60 && !(hour == 23 && minute == 59 && ((month == 6 && day == 30) || (month == 12 && day == 31))))
        return false;

    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second == 60 ? 59 : second;  // mktime would carry a leap second into the next minute
    t.tm_isdst = -1;
    std::tm normalised = t;
    errno = 0;
    // -1 is also a valid result (one second before 1970 in UTC): errno tells.
    if (std::mktime(&normalised) == -1 && errno != 0)
        return false;
    if (normalised.tm_year != t.tm_year || normalised.tm_mon != t.tm_mon || normalised.tm_mday != t.tm_mday ||
        normalised.tm_hour != t.tm_hour || normalised.tm_min != t.tm_min)
        return false;  // in a daylight-saving gap
    normalised.tm_sec = second;
    *local = normalised;
    return true;
}

// Writes the usage to standard output; false when it could not be written
// (a full disk, a closed output).
bool print_usage()
{
    return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    bool known = localtime_r(&now, &local) != nullptr;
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
                known = true;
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
                if (print_usage())
                    return 0;
                std::fprintf(stderr, "clock-preview: cannot write the usage: %s\n", std::strerror(errno));
                return 1;
            default:
                return usage_error("unknown or incomplete option", argv[optind - 1]);
        }
    }
    if (optind < argc)
        return usage_error("unexpected argument", argv[optind]);

    const fb_var_screeninfo vinfo = canvas_screen(width, height);
    const FrameContent content = frame_content(known ? &local : nullptr, static_cast<int>(countdownValue),
                                               read_panel(system_sources()));  // the machine's own values
    // Composed a band of rows at a time, as the clock composes its windows.
    const DrawBand band = [&](std::uint32_t* words, std::uint32_t top, std::uint32_t rows) {
        const CanvasWindow window{0, top, width, rows};
        draw_frame(Canvas(words, window), content, vinfo);
    };
    try {
        return write_png(output, width, height, band) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "clock-preview: not enough memory for a %ux%u picture\n", width, height);
        return 1;
    }
}
