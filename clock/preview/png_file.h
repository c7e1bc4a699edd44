// Writing a picture of 0x00RRGGBB pixel words to a PNG file.
#pragma once

#include <cstdint>

// Returns false, with errno or libpng's message on standard error, when the
// file cannot be written.
bool write_png(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
