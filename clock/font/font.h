// Glyphs of DejaVu Sans Mono, rasterised by FreeType into
// glyphs.generated.cpp (regenerate.sh beside it runs font_gen.cpp).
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

// A glyph's coverage box, placed inside its cell; its coverage bytes (0 to
// 255) run row by row.
struct Glyph {
    std::int16_t left, top, width, height;
    const std::uint8_t* coverage;
};

extern const Glyph kGlyph[kNativeSizes][kGlyphs];

}  // namespace font
