/*
 * Opens the Linux framebuffer and copies a canvas of 32-bit words to it in whatever packed colour
 * format the device has. Opening reads the device's geometry, turns its colour layout into lookup
 * tables, then plans and makes a shared mapping; any failure ends the process. Presenting uses the
 * stride, rows and columns worked out then, so it relies on them staying inside the mapping.
 */
#include "device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* visual_name(std::uint32_t visual)
{
    switch (visual) {
        case FB_VISUAL_MONO01:
            return "mono01";
        case FB_VISUAL_MONO10:
            return "mono10";
        case FB_VISUAL_TRUECOLOR:
            return "truecolor";
        case FB_VISUAL_PSEUDOCOLOR:
            return "pseudocolor";
        case FB_VISUAL_DIRECTCOLOR:
            return "directcolor";
        case FB_VISUAL_STATIC_PSEUDOCOLOR:
            return "static pseudocolor";
        case FB_VISUAL_FOURCC:
            return "fourcc";
        default:
            return "unknown";
    }
}

// The limit of 16 bits keeps the channel arithmetic in pick_pixel_format within 32 bits: 255 *
// 65535 + 127 is far below the limit.
bool field_fits(const fb_bitfield& f, unsigned bits)
{
    return f.length >= 1 && f.length <= 16 && f.msb_right == 0 && f.offset + f.length <= bits;
}

[[noreturn]] void fail(const char* message, int fd, int status)
{
    // Printed before close, which could overwrite errno.
    std::perror(message);
    if (fd >= 0)
        ::close(fd);
    std::exit(status);
}

}  // namespace

// On refusal only why is written and format is left as it was; on success why is untouched.
bool pick_pixel_format(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, PixelFormat* format, char* why,
                       std::size_t whySize)
{
    const unsigned bits = vinfo.bits_per_pixel;
    const bool packed = finfo.type == FB_TYPE_PACKED_PIXELS;
    const bool colour = finfo.visual == FB_VISUAL_TRUECOLOR || finfo.visual == FB_VISUAL_DIRECTCOLOR;
    const bool depth = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!packed || !colour || !depth || vinfo.grayscale != 0 || !field_fits(vinfo.red, bits) ||
        !field_fits(vinfo.green, bits) || !field_fits(vinfo.blue, bits)) {
        std::snprintf(why, whySize, "%u bits per pixel, %s visual%s", bits, visual_name(finfo.visual),
                      packed ? "" : ", not packed pixels");
        return false;
    }
    format->bytesPerPixel = bits / 8;
    // Straight means the device's word has the canvas's own layout, red in bits 16 to 23, green in
    // 8 to 15, blue in 0 to 7, so pixels can be copied without the tables.
    format->straight = bits == 32 && vinfo.red.offset == 16 && vinfo.red.length == 8 && vinfo.green.offset == 8 &&
                       vinfo.green.length == 8 && vinfo.blue.offset == 0 && vinfo.blue.length == 8;
    const fb_bitfield* fields[3] = {&vinfo.red, &vinfo.green, &vinfo.blue};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t top = (1u << fields[c]->length) - 1;
        // Scales 0..255 to 0..top, rounded to nearest, then shifts into place. For a 5-bit field
        // at offset 11, 128 gives (128 * 31 + 127) / 255 = 16, stored as 16 << 11 = 32768.
        for (std::uint32_t v = 0; v < 256; ++v)
            format->channel[c][v] = (v * top + 127) / 255 << fields[c]->offset;
    }
    return true;
}

// Divides by bytesPerPixel and by the stride, so neither may be zero.
MappingPlan plan_mapping(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, unsigned bytesPerPixel,
                         std::uint64_t pageSize)
{
    MappingPlan plan{};
    // A driver that reports no line length packs its rows.
    plan.stride = finfo.line_length != 0 ? finfo.line_length : std::uint64_t{vinfo.xres_virtual} * bytesPerPixel;
    const std::uint64_t wanted = plan.stride * vinfo.yres_virtual;
    const std::uint64_t size = std::min<std::uint64_t>(wanted, finfo.smem_len);
    // A mapping starts on a page boundary but the pixels may not: with 4096-byte pages and memory
    // starting 2048 into one, the first pixel is 2048 bytes in and the length grows by as much.
    plan.pageOffset = finfo.smem_start % pageSize;
    plan.length = plan.pageOffset + size;
    // Only whole rows that fit in the device's memory count: at a stride of 3200, 1,600,000 bytes
    // hold 500 rows even if 600 are declared.
    plan.rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(vinfo.yres_virtual, size / plan.stride));
    plan.columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(vinfo.xres_virtual, plan.stride / bytesPerPixel));
    return plan;
}

// Exit status tells the failed step: 1 opening, 2 reading the screen information, 3 mapping, 4
// pixel format. The descriptor stays open in the result.
Framebuffer open_framebuffer()
{
    Framebuffer fb{};
    fb.fd = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
    if (fb.fd < 0)
        fail("Error: cannot open framebuffer device", -1, 1);
    if (::ioctl(fb.fd, FBIOGET_VSCREENINFO, &fb.vinfo) != 0)
        fail("Error reading variable information", fb.fd, 2);
    if (::ioctl(fb.fd, FBIOGET_FSCREENINFO, &fb.finfo) != 0)
        fail("Error reading fixed information", fb.fd, 2);

    char why[128];
    if (!pick_pixel_format(fb.vinfo, fb.finfo, &fb.format, why, sizeof why)) {
        std::fprintf(stderr,
                     "Error: unsupported framebuffer pixel format: %s "
                     "(needs truecolor or directcolor packed pixels of 8, 16, 24 or 32 bits)\n",
                     why);
        ::close(fb.fd);
        std::exit(4);
    }

    const MappingPlan plan =
        plan_mapping(fb.vinfo, fb.finfo, fb.format.bytesPerPixel, static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    // The canvas is indexed in 32-bit words, as the drawing code does.
    const std::uint64_t canvasWords = std::uint64_t{fb.vinfo.xres_virtual} * fb.vinfo.yres_virtual;
    if (canvasWords >= (std::uint64_t{1} << 32) || plan.length > SIZE_MAX) {
        // No system call failed here, so errno is set by hand for the message fail prints.
        errno = EOVERFLOW;
        fail("Error mapping framebuffer device to memory", fb.fd, 3);
    }
    void* mapping =
        ::mmap(nullptr, static_cast<std::size_t>(plan.length), PROT_READ | PROT_WRITE, MAP_SHARED, fb.fd, 0);
    if (mapping == MAP_FAILED)
        fail("Error mapping framebuffer device to memory", fb.fd, 3);
    // Unmapping needs the page-aligned start, which is pixels less the page offset.
    fb.pixels = static_cast<unsigned char*>(mapping) + plan.pageOffset;
    fb.stride = static_cast<std::size_t>(plan.stride);
    fb.rows = plan.rows;
    fb.columns = plan.columns;
    return fb;
}

void present_rows(const PixelFormat& format, const std::uint32_t* canvas, std::uint32_t canvasWidth,
                  unsigned char* pixels, std::size_t stride, std::uint32_t rows, std::uint32_t columns)
{
    const std::size_t bpp = format.bytesPerPixel;
    // One copy is right only when device rows have no padding and are as wide as the canvas's;
    // otherwise rows would drift out of step.
    if (format.straight && stride == std::size_t{canvasWidth} * 4 && columns == canvasWidth) {
        std::memcpy(pixels, canvas, std::size_t{rows} * stride);
        return;
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t* source = canvas + std::size_t{y} * canvasWidth;
        unsigned char* row = pixels + y * stride;
        if (format.straight) {
            std::memcpy(row, source, std::size_t{columns} * 4);
            continue;
        }
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint32_t word = source[x];
            // With 5, 6 and 5 bits at offsets 11, 5 and 0, 0xFFA500 becomes 31 << 11 | 41 << 5 | 0
            // = 0xFD20.
            const std::uint32_t value = format.channel[0][word >> 16 & 0xFF] | format.channel[1][word >> 8 & 0xFF] |
                                        format.channel[2][word & 0xFF];
            // Device pixels are little-endian, byte by byte.
            unsigned char bytes[4];
            std::memcpy(bytes, &value, 4);
            // Copies just the pixel's own bytes: at 24 bits a fourth would spill into the next
            // pixel, or past the row's end.
            std::memcpy(row + x * bpp, bytes, bpp);
        }
    }
}

// The canvas must be xres_virtual words wide and hold at least fb.rows rows.
void present(const Framebuffer& fb, const std::uint32_t* canvas)
{
    present_rows(fb.format, canvas, fb.vinfo.xres_virtual, fb.pixels, fb.stride, fb.rows, fb.columns);
}
