// Checks a screen dump (binary PPM) of the running clock against the
// drawing code: some second near the given time and some countdown value
// must give exactly the dumped pixels, outside the system panel whose
// values move. Usage: screen_matches DUMP.ppm EPOCH_SECONDS WIDTH HEIGHT [rgb565]
// The dump may be wider or higher (padded rows); its top-left corner counts.
// With rgb565 the screen is a 16-bit one: each channel is what the device's
// 5 or 6 bits show once the dump widens them back to 8.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "reference_frame.h"

namespace {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool read_ppm(const char* path, Image* image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maxValue = 0;
    in >> magic >> image->width >> image->height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255)
        return false;
    image->rgb.resize(std::size_t{image->width} * image->height * 3);
    in.read(reinterpret_cast<char*>(image->rgb.data()), static_cast<std::streamsize>(image->rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == image->rgb.size();
}

// An 8-bit channel kept in bits bits, widened back by repeating its top bits.
std::uint32_t through(std::uint32_t c, unsigned bits)
{
    const std::uint32_t top = (1u << bits) - 1;
    const std::uint32_t kept = (c * top + 127) / 255;
    return (kept << (8 - bits)) | (kept >> (2 * bits - 8));
}

std::uint32_t shown(std::uint32_t word, bool rgb565)
{
    if (!rgb565)
        return word;
    return through(word >> 16 & 0xFF, 5) << 16 | through(word >> 8 & 0xFF, 6) << 8 | through(word & 0xFF, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool rgb565 = argc == 6 && std::string(argv[5]) == "rgb565";
    if (argc != 5 && !rgb565) {
        std::cerr << "usage: screen_matches DUMP.ppm EPOCH_SECONDS WIDTH HEIGHT [rgb565]\n";
        return 2;
    }
    Image dump;
    if (!read_ppm(argv[1], &dump)) {
        std::cerr << "screen_matches: cannot read " << argv[1] << " as a binary PPM\n";
        return 2;
    }
    const long long around = std::atoll(argv[2]);
    const fb_var_screeninfo vinfo =
        canvas_screen(static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])));
    if (dump.width < vinfo.xres || dump.height < vinfo.yres) {
        std::cerr << "screen_matches: the dump is only " << dump.width << "x" << dump.height << "\n";
        return 1;
    }

    // Every second and countdown is tried on the part of the screen the
    // picture lies in (drawn as a window, as the clock draws), and the one
    // that matches there on the whole screen: on a large screen the rest is
    // black, and drawing it whole for every try would take minutes.
    const CanvasWindow part{0, 0, std::min(vinfo.xres, 800u), std::min(vinfo.yres, 600u)};
    const bool whole = part.width == vinfo.xres && part.height == vinfo.yres;
    std::vector<std::uint32_t> canvas(std::size_t{part.width} * part.height);
    auto wrong_in = [&](const std::vector<std::uint32_t>& words, unsigned width, unsigned height) {
        long wrong = 0;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                if (in_panel(x, y))
                    continue;
                const unsigned char* p = &dump.rgb[(std::size_t{y} * dump.width + x) * 3];
                const std::uint32_t word = shown(words[std::size_t{y} * width + x], rgb565);
                wrong += p[0] != (word >> 16 & 0xFF) || p[1] != (word >> 8 & 0xFF) || p[2] != (word & 0xFF);
            }
        return wrong;
    };
    long bestWrong = -1;
    std::string best;
    for (long long t = around - 40; t <= around + 5; ++t) {
        for (int c = 0; c <= 60; ++c) {
            const std::time_t when = static_cast<std::time_t>(t);
            std::tm utc;
            gmtime_r(&when, &utc);
            const FrameContent content = frame_content(&utc, c, Panel{});
            draw_frame(Canvas(canvas.data(), part), content, vinfo);
            long wrong = wrong_in(canvas, part.width, part.height);
            if (wrong == 0 && !whole) {
                std::vector<std::uint32_t> screen(std::size_t{vinfo.xres} * vinfo.yres);
                const CanvasWindow all{0, 0, vinfo.xres, vinfo.yres};
                draw_frame(Canvas(screen.data(), all), content, vinfo);
                wrong = wrong_in(screen, vinfo.xres, vinfo.yres);
            }
            const std::time_t seconds = static_cast<std::time_t>(t);
            std::tm local;
            gmtime_r(&seconds, &local);
            char label[96];
            std::strftime(label, sizeof label, "%Y-%m-%d %H:%M:%S", &local);
            if (wrong == 0) {
                std::cout << "the screen shows " << label << " with countdown " << c << ", pixel for pixel\n";
                return 0;
            }
            if (bestWrong < 0 || wrong < bestWrong) {
                bestWrong = wrong;
                best = std::string(label) + " with countdown " + std::to_string(c);
            }
        }
    }
    std::cout << "no second and countdown match the screen; closest: " << best << ", " << bestWrong
              << " pixels differ\n";
    return 1;
}
