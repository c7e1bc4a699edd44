// Checks a screen dump (binary PPM) of the running clock against the
// drawing code: some second near the given time and some countdown value
// must give exactly the dumped pixels, outside the system panel whose
// values move. Usage: screen_matches DUMP.ppm EPOCH_SECONDS WIDTH HEIGHT
// The dump may be wider or higher (padded rows); its top-left corner counts.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "canvas_screen.h"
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: screen_matches DUMP.ppm EPOCH_SECONDS WIDTH HEIGHT\n";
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

    std::vector<std::uint32_t> canvas(std::size_t{vinfo.xres} * vinfo.yres);
    long bestWrong = -1;
    std::string best;
    for (long long t = around - 40; t <= around + 5; ++t) {
        for (int c = 0; c <= 60; ++c) {
            render_frame(canvas.data(), vinfo, t, c);
            long wrong = 0;
            for (unsigned y = 0; y < vinfo.yres; ++y)
                for (unsigned x = 0; x < vinfo.xres; ++x) {
                    if (in_panel(x, y))
                        continue;
                    const unsigned char* p = &dump.rgb[(std::size_t{y} * dump.width + x) * 3];
                    const std::uint32_t word = canvas[std::size_t{y} * vinfo.xres + x];
                    wrong += p[0] != (word >> 16 & 0xFF) || p[1] != (word >> 8 & 0xFF) || p[2] != (word & 0xFF);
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
