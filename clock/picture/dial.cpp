/*
 * Draws the dial from the global countdown, while dial_ink and mark_countdown_changes work from
 * values passed in; all share the same geometry and helpers, so the chunks reported follow the
 * pixels drawn.
 */
#include "dial.h"

#include <cstdio>
#include <cstring>

#include "canvas.h"
#include "raster.h"
#include "text.h"

int countdown = 60;

namespace {

constexpr int kCentreX = 400, kCentreY = 300;
constexpr int kNumberX = 390, kNumberY = 290, kNumberSize = 3;
constexpr int kCountdownThickness = 3;

// Scales 60 to the white ring's 200; integer division drops the fraction, so 59 gives 196.
int countdown_radius(int value)
{
    return (value * 200) / 60;
}

struct NumberText {
    char text[10];
};

// Returned by value, so the buffer lives until the end of the drawing or marking call it is passed
// to.
NumberText number_text(int value)
{
    NumberText n;
    std::snprintf(n.text, sizeof n.text, "%d", value);
    return n;
}

}  // namespace

void draw_static_ring(Canvas fb, fb_var_screeninfo vinfo)
{
    draw_ring(fb, kCentreX, kCentreY, 200, 5, 0xFFFFFF, vinfo);
}

void draw_dynamic_ring(Canvas fb, fb_var_screeninfo vinfo)
{
    draw_ring(fb, kCentreX, kCentreY, countdown_radius(countdown), kCountdownThickness, 0xFFA500, vinfo);
}

void draw_countdown_timer(Canvas fb, fb_var_screeninfo vinfo)
{
    if (text_rows_meet(fb, kNumberY, kNumberSize, vinfo))
        draw_text(fb, number_text(countdown).text, kNumberX, kNumberY, kNumberSize, 0xFFA500, vinfo);
}

void draw_clock_face(Canvas fb, fb_var_screeninfo vinfo)
{
    // A window is cleared whole, including any part of it beyond the screen.
    std::memset(fb.words, 0, canvas_words(fb) * 4);
    draw_static_ring(fb, vinfo);
    // Drawn after the white ring, so it lies on top where they meet, as at 60, when both radii are
    // 200.
    draw_dynamic_ring(fb, vinfo);
    draw_countdown_timer(fb, vinfo);
}

InkChunks dial_ink(int shownCountdown, std::int64_t top, std::int64_t bottom)
{
    return ring_ink(kCentreX, kCentreY, 200, 5, top, bottom) |
           ring_ink(kCentreX, kCentreY, countdown_radius(shownCountdown), kCountdownThickness, top, bottom) |
           text_ink(number_text(shownCountdown).text, kNumberX, kNumberY, kNumberSize, top, bottom);
}

void mark_countdown_changes(ChangedChunks* chunks, int from, int to)
{
    if (from == to)
        return;
    // The old ring has to be erased and the new one drawn; the white ring does not depend on the
    // value.
    mark_ring(chunks, kCentreX, kCentreY, countdown_radius(from), kCountdownThickness);
    mark_ring(chunks, kCentreX, kCentreY, countdown_radius(to), kCountdownThickness);
    mark_text_changes(chunks, number_text(from).text, number_text(to).text, kNumberX, kNumberY, kNumberSize);
}
