// Rasterises printable ASCII of a monospaced font with FreeType into C++
// source: per cell size s = 1..4 (8s x 16s pixels), each glyph's coverage
// box inside its cell. Usage: font_gen FONT.ttf OUTPUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "font.h"

namespace {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> coverage;
};

// Crops a cell-sized coverage map to its inked rows and columns.
Box crop(const std::vector<unsigned char>& cell, int cellW, int cellH)
{
    int x0 = cellW, y0 = cellH, x1 = -1, y1 = -1;
    for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x)
            if (cell[y * cellW + x]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    Box box;
    if (x1 < 0)
        return box;  // blank, such as the space
    box.left = x0;
    box.top = y0;
    box.width = x1 - x0 + 1;
    box.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            box.coverage.push_back(cell[y * cellW + x]);
    return box;
}

// The box drawn for bytes the font does not cover: a hollow rectangle.
std::vector<unsigned char> replacement_cell(int s, int cellW, int cellH)
{
    std::vector<unsigned char> cell(cellW * cellH, 0);
    const int x0 = s, x1 = cellW - s - 1, y0 = 3 * s, y1 = cellH - 2 * s - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x < x0 + s || x > x1 - s || y < y0 + s || y > y1 - s)
                cell[y * cellW + x] = 255;
    return cell;
}

bool render_cell(FT_Face face, char c, int baseline, int cellW, int cellH, std::vector<unsigned char>& cell)
{
    if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    cell.assign(cellW * cellH, 0);
    // A glyph that would reach below the cell (the underscore at the small
    // sizes) is moved up into it rather than cut off, as terminals do.
    int top = baseline - slot->bitmap_top;
    const int overflow = top + static_cast<int>(bitmap.rows) - cellH;
    if (overflow > 0)
        top -= std::min(overflow, top);
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = slot->bitmap_left + static_cast<int>(col);
            const int y = top + static_cast<int>(row);
            if (x >= 0 && x < cellW && y >= 0 && y < cellH)
                cell[y * cellW + x] = bitmap.buffer[row * bitmap.pitch + col];
        }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: font_gen FONT.ttf OUTPUT.cpp\n";
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::cerr << "font_gen: cannot load " << argv[1] << "\n";
        return 1;
    }

    std::vector<Box> boxes;
    for (int s = 1; s <= font::kNativeSizes; ++s) {
        const int cellW = font::kCellWidth * s, cellH = font::kCellHeight * s;
        // The em size whose advance is exactly the cell width.
        FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE);
        const double em = cellW * static_cast<double>(face->units_per_EM) / face->glyph->metrics.horiAdvance;
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
        // Centre the font's ascender-to-descender span in the cell height.
        const double ascender = em * face->ascender / face->units_per_EM;
        const double descender = em * -face->descender / face->units_per_EM;
        const int baseline = static_cast<int>(std::lround((cellH - ascender - descender) / 2 + ascender));
        std::vector<unsigned char> cell;
        for (int c = 32; c < 127; ++c) {
            if (!render_cell(face, static_cast<char>(c), baseline, cellW, cellH, cell)) {
                std::cerr << "font_gen: cannot render character " << c << "\n";
                return 1;
            }
            boxes.push_back(crop(cell, cellW, cellH));
        }
        boxes.push_back(crop(replacement_cell(s, cellW, cellH), cellW, cellH));
    }
    FT_Int major, minor, patch;
    FT_Library_Version(library, &major, &minor, &patch);
    const std::string family = face->family_name != nullptr ? face->family_name : "?";
    const std::string style = face->style_name != nullptr ? face->style_name : "?";
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // One block per glyph, named by its size and character, a row of the
    // box per line: a glyph rendered anew changes its own block alone.
    std::ofstream out(argv[2]);
    out << "// Generated by clock/font/regenerate.sh (font_gen.cpp) from " << family << " " << style
        << " with FreeType " << major << "." << minor << "." << patch << "; do not edit.\n"
        << "// The glyphs are rendered from the DejaVu fonts: Copyright (c) 2003 by Bitstream, Inc. All Rights\n"
        << "// Reserved. Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes are in public domain.\n"
        << "// Used under the Bitstream Vera Fonts licence, whose full text is in LICENSE.\n"
        << "#include \"font.h\"\n\nnamespace font {\nnamespace {\n";
    const auto name = [](int s, int g) {
        return "size" + std::to_string(s + 1) +
               (g == font::kReplacement ? std::string("_replacement") : "_" + std::to_string(32 + g));
    };
    const auto label = [](int g) {
        if (g == font::kReplacement)
            return std::string("any other byte");
        const char c = static_cast<char>(32 + g);
        return c == '\\' ? std::string("'\\\\'") : "'" + std::string(1, c) + "'";
    };
    for (int s = 0; s < font::kNativeSizes; ++s) {
        for (int g = 0; g < font::kGlyphs; ++g) {
            const Box& b = boxes[s * font::kGlyphs + g];
            out << "\n// size " << s + 1 << ", " << label(g) << ": " << b.width << " x " << b.height << "\n"
                << "const std::uint8_t " << name(s, g) << "[] = {";
            for (int y = 0; y < b.height; ++y) {
                out << "\n   ";
                for (int x = 0; x < b.width; ++x)
                    out << " " << static_cast<int>(b.coverage[static_cast<std::size_t>(y * b.width + x)]) << ",";
            }
            out << (b.height > 0 ? "\n};\n" : "0};\n");
        }
    }
    out << "\n}  // namespace\n\nconst Glyph kGlyph[kNativeSizes][kGlyphs] = {\n";
    for (int s = 0; s < font::kNativeSizes; ++s) {
        out << "    {\n";
        for (int g = 0; g < font::kGlyphs; ++g) {
            const Box& b = boxes[s * font::kGlyphs + g];
            out << "        {" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << ", " << name(s, g)
                << "},  // " << label(g) << "\n";
        }
        out << "    },\n";
    }
    out << "};\n\n}  // namespace font\n";
    return out.good() ? 0 : 1;
}
