// The system-information panel in the top-left corner, clear of the dial,
// drawn from values read elsewhere (clock/system/).
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

#include "canvas.h"
#include "changes.h"

// The panel's content: a short label and its value per line. A value whose
// source is missing or not to be trusted has no line. Every value is shown
// whole: the host name and the kernel's release, the two long ones, are at
// most 64 characters (the kernel's own limit), and their lines, the first
// two, lie above the dial, where 64 cells fit; the lines below hold values
// that their formats keep short.
struct PanelLine {
    const char* label;
    char value[65];
};
struct Panel {
    PanelLine lines[7];
    int count;
};

// Draws the panel.
void draw_panel(Canvas fb, const Panel& panel, fb_var_screeninfo vinfo);

// The chunk columns that the panel's lines cover within rows [top, bottom).
InkChunks panel_ink(const Panel& panel, std::int64_t top, std::int64_t bottom);

// Marks the panel's cells whose text differs between two readings.
void mark_panel_changes(ChangedChunks* chunks, const Panel& from, const Panel& to);
