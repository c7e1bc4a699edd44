#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

bool write_png(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "clock-preview: cannot write %s: %s\n", path, std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    bool ok = png != nullptr && info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                row[3 * x] = static_cast<png_byte>(source[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;  // libpng has printed its message
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0 && ok) {
        std::fprintf(stderr, "clock-preview: cannot write %s: %s\n", path, std::strerror(errno));
        ok = false;
    }
    if (!ok)
        std::remove(path);  // no half-written picture left behind
    return ok;
}
