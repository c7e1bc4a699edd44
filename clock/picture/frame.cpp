#include "frame.h"

#include "dial.h"
#include "time_display.h"

FrameContent frame_content(const std::tm* local, int shownCountdown, const Panel& panel)
{
    FrameContent content{};
    content.known = local != nullptr;
    if (local != nullptr)
        content.local = *local;
    content.countdown = shownCountdown;
    content.panel = panel;
    return content;
}

// A frame is drawn in this order, each step over the ones before it:
//   1. the canvas cleared to black (draw_clock_face)
//   2. the white dial ring
//   3. the orange countdown ring, its radius from the countdown
//   4. the countdown number
//   5. the hour and minute hands (update_time)
//   6. the date and the time as text
//   7. the system-information panel
//   8. the countdown number again, over the hands
//   9. the countdown lowered by one, never below 0, for the next frame
void draw_frame(Canvas canvas, const FrameContent& content, fb_var_screeninfo vinfo)
{
    // The global countdown is the one piece of the loop's state kept from
    // cycle to cycle, and draw_clock_face and update_time read and lower it
    // as the loop's single frame a second does. A frame composed a window at
    // a time calls them once a window, so it is set here to the value this
    // frame shows before each window, and every window of the frame draws
    // the same number and ring. Each window leaves it lowered once; after
    // the cycle's last window, end_frame puts it where one drawing of the
    // whole frame would have left it, also for a cycle that composed no
    // window at all.
    countdown = content.countdown;
    draw_clock_face(canvas, vinfo);
    update_time(canvas, content.known ? &content.local : nullptr, content.panel, vinfo);
}

InkChunks frame_ink(const FrameContent& content, std::int64_t top, std::int64_t bottom)
{
    static_assert(kPictureWidth <= 64 * kChunkPixels, "the picture's chunk columns fit in one word");
    return dial_ink(content.countdown, top, bottom) | time_ink(content.known ? &content.local : nullptr, top, bottom) |
           panel_ink(content.panel, top, bottom);
}

void mark_frame_changes(ChangedChunks* chunks, const FrameContent& from, const FrameContent& to)
{
    mark_countdown_changes(chunks, from.countdown, to.countdown);
    mark_time_changes(chunks, from.known ? &from.local : nullptr, to.known ? &to.local : nullptr);
    mark_panel_changes(chunks, from.panel, to.panel);
}

int next_countdown()
{
    return countdown;
}

void end_frame(const FrameContent& shown)
{
    countdown = shown.countdown > 0 ? shown.countdown - 1 : shown.countdown;
}
