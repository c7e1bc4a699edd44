/*
 * Lays a panel out as rows of a label and a value at fixed places, and walks that layout to draw
 * it, to bound the chunk columns it covers and to mark what differs between two panels. The three
 * walks must keep the same row and column arithmetic, or a change on the screen could go unmarked.
 */
#include "system_info.h"

#include <algorithm>

#include "text.h"

namespace {

constexpr int kLeft = 8;
constexpr int kTop = 8;
constexpr int kLineHeight = 18;
// Values start at x = 8 + 6 * 8 = 56, so a label of more than six characters would run into its
// value.
constexpr int kLabelColumns = 6;
constexpr std::uint32_t kLabelColor = 0x9A9A9A;
constexpr std::uint32_t kValueColor = 0xFFFFFF;

}  // namespace

void draw_panel(Canvas fb, const Panel& panel, fb_var_screeninfo vinfo)
{
    for (int i = 0; i < panel.count; ++i) {
        const int y = kTop + i * kLineHeight;
        draw_text(fb, panel.lines[i].label, kLeft, y, 1, kLabelColor, vinfo);
        draw_text(fb, panel.lines[i].value, kLeft + kLabelColumns * 8, y, 1, kValueColor, vinfo);
    }
}

InkChunks panel_ink(const Panel& panel, std::int64_t top, std::int64_t bottom)
{
    InkChunks ink = 0;
    for (int i = 0; i < panel.count; ++i) {
        const int y = kTop + i * kLineHeight;
        ink |= text_ink(panel.lines[i].label, kLeft, y, 1, top, bottom) |
               text_ink(panel.lines[i].value, kLeft + kLabelColumns * 8, y, 1, top, bottom);
    }
    return ink;
}

void mark_panel_changes(ChangedChunks* chunks, const Panel& from, const Panel& to)
{
    // Going to the larger count also marks lines that only one panel has: from 3 lines to 5, rows
    // 3 and 4 compare nullptr with the new text.
    for (int i = 0; i < std::max(from.count, to.count); ++i) {
        const PanelLine* a = i < from.count ? &from.lines[i] : nullptr;
        const PanelLine* b = i < to.count ? &to.lines[i] : nullptr;
        const int y = kTop + i * kLineHeight;
        mark_text_changes(chunks, a != nullptr ? a->label : nullptr, b != nullptr ? b->label : nullptr, kLeft, y, 1);
        mark_text_changes(chunks, a != nullptr ? a->value : nullptr, b != nullptr ? b->value : nullptr,
                          kLeft + kLabelColumns * 8, y, 1);
    }
}
