#include "present.h"

#include <algorithm>
#include <cstring>

namespace {

// Device pixels are little-endian, byte by byte; a loop per pixel size lets
// the compiler store each pixel in one or two instructions.
template <unsigned Bytes>
void convert(const PixelFormat& format, const std::uint32_t* source, std::uint32_t count, unsigned char* target)
{
    for (std::uint32_t x = 0; x < count; ++x, target += Bytes) {
        const std::uint32_t word = source[x];
        const std::uint32_t value =
            format.channel[0][word >> 16 & 0xFF] | format.channel[1][word >> 8 & 0xFF] | format.channel[2][word & 0xFF];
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

std::size_t present_window(const DeviceMemory& device, const std::uint32_t* fresh, const std::uint32_t* last,
                           std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height)
{
    StagedRuns staged;
    stage_window(device, fresh, last, left, top, width, height, &staged);
    return write_staged(device, &staged);
}

void stage_window(const DeviceMemory& device, const std::uint32_t* fresh, const std::uint32_t* last, std::uint32_t left,
                  std::uint32_t top, std::uint32_t width, std::uint32_t height, StagedRuns* staged)
{
    if (left >= device.columns || top >= device.rows)
        return;
    const std::uint32_t columns = std::min(width, device.columns - left);
    const std::uint32_t rows = std::min(height, device.rows - top);
    auto stage = [&](const std::uint32_t* source, std::uint32_t x, std::uint32_t y, std::uint32_t count) {
        staged->runs.push_back({left + x, top + y, count, staged->words.size()});
        staged->words.insert(staged->words.end(), source + x, source + x + count);
    };
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t* source = fresh + std::size_t{y} * width;
        if (last == nullptr) {
            stage(source, 0, y, columns);
            continue;
        }
        const std::uint32_t* before = last + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < columns;) {
            std::uint32_t end = x;
            while (end < columns) {
                const std::uint32_t n = std::min(kChunkPixels, columns - end);
                if (std::memcmp(source + end, before + end, std::size_t{n} * 4) == 0)
                    break;
                end += n;
            }
            if (end == x) {
                x += std::min(kChunkPixels, columns - x);
                continue;
            }
            stage(source, x, y, end - x);
            x = end;
        }
    }
}

std::size_t write_staged(const DeviceMemory& device, StagedRuns* staged)
{
    const std::size_t bpp = device.format->bytesPerPixel;
    std::size_t written = 0;
    for (const StagedRuns::Run& run : staged->runs) {
        write_pixels(*device.format, staged->words.data() + run.at, run.count,
                     device.pixels + std::size_t{run.y} * device.stride + std::size_t{run.x} * bpp);
        written += std::size_t{run.count} * bpp;
    }
    staged->runs.clear();
    staged->words.clear();
    return written;
}
