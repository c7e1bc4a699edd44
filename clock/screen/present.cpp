#include "present.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Device pixels are little-endian, byte by byte; a function per pixel size
// lets the compiler store each pixel in one or two instructions.
template <unsigned Bytes>
void store(unsigned char* target, std::uint32_t value)
{
    if constexpr (Bytes == 3) {
        target[0] = static_cast<unsigned char>(value);
        target[1] = static_cast<unsigned char>(value >> 8);
        target[2] = static_cast<unsigned char>(value >> 16);
    } else if constexpr (Bytes == 2) {
        const auto half = static_cast<std::uint16_t>(value);
        std::memcpy(target, &half, 2);
    } else if constexpr (Bytes == 1) {
        *target = static_cast<unsigned char>(value);
    } else {
        std::memcpy(target, &value, 4);
    }
}

// Most of a picture is black, its ground, and the rest mostly runs of one
// colour: eight black words at a time become eight black pixels with no
// look-up, and a word like the one before it takes that one's value
// instead of three table look-ups.
template <unsigned Bytes>
void convert(const PixelFormat& format, const std::uint32_t* source, std::uint32_t count, unsigned char* target)
{
    const std::uint32_t black = format.channel[0][0] | format.channel[1][0] | format.channel[2][0];
    unsigned char blackGroup[8 * Bytes];
    for (unsigned i = 0; i < 8; ++i)
        store<Bytes>(blackGroup + i * Bytes, black);
    std::uint32_t last = 0, value = black;
    std::uint32_t x = 0;
    while (x < count) {
        if (count - x >= 8) {
            const std::uint32_t* group = source + x;
            std::uint32_t any = 0;
            for (unsigned i = 0; i < 8; ++i)
                any |= group[i];
            if (any == 0) {
                std::memcpy(target, blackGroup, sizeof blackGroup);
                x += 8;
                target += 8 * Bytes;
                last = 0;
                value = black;
                continue;
            }
        }
        // Up to the next group of eight, word by word.
        for (const std::uint32_t end = std::min(count, x + 8); x < end; ++x, target += Bytes) {
            const std::uint32_t word = source[x];
            if (word != last) {
                last = word;
                value = format.channel[0][word >> 16 & 0xFF] | format.channel[1][word >> 8 & 0xFF] |
                        format.channel[2][word & 0xFF];
            }
            store<Bytes>(target, value);
        }
    }
}

void write_pixels(const PixelFormat& format, const std::uint32_t* source, std::uint32_t count, unsigned char* target)
{
    if (format.canvasWordIsDevicePixel) {
        std::memcpy(target, source, std::size_t{count} * 4);
        return;
    }
    switch (format.bytesPerPixel) {
        case 1:
            return convert<1>(format, source, count, target);
        case 2:
            return convert<2>(format, source, count, target);
        case 3:
            return convert<3>(format, source, count, target);
        default:
            return convert<4>(format, source, count, target);
    }
}

}  // namespace

std::size_t present_window(const DeviceMemory& device, const std::uint32_t* fresh, std::uint32_t left,
                           std::uint32_t top, std::uint32_t width, std::uint32_t height)
{
    StagedRuns staged;
    stage_window(device, fresh, left, top, width, height, &staged);
    return write_staged(device, &staged);
}

std::size_t write_run(const DeviceMemory& device, const std::uint32_t* words, std::uint32_t x, std::uint32_t y,
                      std::uint32_t count)
{
    if (x >= device.columns || y >= device.rows)
        return 0;
    count = std::min(count, device.columns - x);
    const std::size_t bpp = device.format->bytesPerPixel;
    write_pixels(*device.format, words, count, device.pixels + std::size_t{y} * device.stride + std::size_t{x} * bpp);
    return std::size_t{count} * bpp;
}

void stage_run(const DeviceMemory& device, const std::uint32_t* words, std::uint32_t x, std::uint32_t y,
               std::uint32_t count, StagedRuns* staged)
{
    if (x >= device.columns || y >= device.rows)
        return;
    // x is below columns here, so the subtraction cannot wrap: with 800 columns, 20 words at x =
    // 790 become 10.
    count = std::min(count, device.columns - x);
    // The run keeps an index rather than a pointer, since words may reallocate as it grows. It is
    // taken before the insert, so it names the run's first word.
    staged->runs.push_back({x, y, count, staged->words.size()});
    staged->words.insert(staged->words.end(), words, words + count);
}

void stage_window(const DeviceMemory& device, const std::uint32_t* fresh, std::uint32_t left, std::uint32_t top,
                  std::uint32_t width, std::uint32_t height, StagedRuns* staged)
{
    // The source advances by the full width even when rows are clipped.
    for (std::uint32_t y = 0; y < height; ++y)
        stage_run(device, fresh + std::size_t{y} * width, left, top + y, width, staged);
}

std::size_t write_staged(const DeviceMemory& device, StagedRuns* staged)
{
    std::size_t written = 0;
    for (const StagedRuns::Run& run : staged->runs)
        written += write_run(device, staged->words.data() + run.at, run.x, run.y, run.count);
    staged->runs.clear();
    staged->words.clear();
    return written;
}

void copy_to_device(unsigned char* target, const unsigned char* source, std::size_t bytes)
{
#if defined(__SSE2__)
    // Up to the first 16-byte boundary of the target, and the tail, as usual.
    const std::size_t head = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(target) % 16) % 16);
    std::memcpy(target, source, head);
    target += head;
    source += head;
    bytes -= head;
    for (; bytes >= 16; bytes -= 16, target += 16, source += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(target), _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    std::memcpy(target, source, bytes);
    // Streaming stores are ordered by nothing else: done before what follows.
    _mm_sfence();
#else
    std::memcpy(target, source, bytes);
#endif
}
