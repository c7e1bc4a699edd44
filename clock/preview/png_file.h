// Writing a picture of 0x00RRGGBB pixel words to a PNG file.
#pragma once

#include <cstdint>

// Writes the picture to path. A regular file (or a new one) is written to a
// new file beside it and renamed over it only when complete, so a failure
// leaves the old file as it was and nothing half-written under its name. A
// file of several names is instead copied into once the picture is
// complete, after its room is reserved: where the file system cannot
// reserve room, a copy that fails part-way leaves it part-written. Anything
// else (a device, a FIFO, /dev/stdout) is written in place and never
// removed. On failure prints "clock-preview: cannot write PATH: REASON" on
// standard error and returns false.
bool write_png(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
