// clock: a full-screen clock on the Linux framebuffer "/dev/fb0".
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "dial.h"
#include "time_display.h"

namespace {

std::time_t wall_clock_second()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Sleeps until the wall clock leaves the given second, so every second is
// drawn once. A wake-up a little early sleeps again; a clock that was set
// ends the wait at once.
void wait_for_next_second(std::time_t second)
{
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec != second)
            return;
        const timespec rest{0, 1000000000L - now.tv_nsec};
        nanosleep(&rest, nullptr);
    }
}

}  // namespace

int main()
{
    const Framebuffer fb = open_framebuffer();
    // The whole picture is drawn off screen and copied in one pass, so the
    // display never shows a cleared or half-drawn frame.
    auto* canvas = static_cast<std::uint32_t*>(
        std::calloc(std::size_t{fb.vinfo.xres_virtual} * fb.vinfo.yres_virtual, sizeof(std::uint32_t)));
    if (canvas == nullptr) {
        std::perror("Error allocating the off-screen canvas");
        std::exit(3);
    }
    for (;;) {
        const std::time_t second = wall_clock_second();
        draw_clock_face(canvas, fb.vinfo);
        update_time(canvas, fb.vinfo);
        present(fb, canvas);
        wait_for_next_second(second);
    }
}
