// Glyphs of DejaVu Sans Mono, rasterised by FreeType into font_data.cpp
// (tools/regenerate-font.sh).
#pragma once

#include <cstdint>

namespace font {

// Cell sizes rendered natively: size s is a cell of 8s x 16s pixels.
inline constexpr int kNativeSizes = 4;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

// Glyph index 0 to 94 is the printable ASCII byte 32 + index; 95 is the box
// drawn for every other byte.
inline constexpr int kGlyphs = 96;
inline constexpr int kReplacement = 95;

// A glyph's coverage box, placed inside its cell; coverage bytes (0 to 255)
// run row by row from kCoverage[offset].
struct Glyph {
    std::int16_t left, top, width, height;
    std::uint32_t offset;
};

extern const Glyph kGlyph[kNativeSizes][kGlyphs];
extern const std::uint8_t kCoverage[];

}  // namespace font
