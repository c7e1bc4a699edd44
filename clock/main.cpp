// clock: a full-screen clock on the Linux framebuffer "/dev/fb0".
#include <signal.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "console.h"
#include "device.h"
#include "dial.h"
#include "frame.h"

namespace {

// The signals the clock answers itself, between two cycles: the terminal's
// switch signals and the requests to end.
sigset_t handled_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {kReleaseSignal, kAcquireSignal, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    return set;
}

// Always a valid sleep: a reading of exactly n.000000000 waits a whole second.
timespec until_next_second(const timespec& now)
{
    return now.tv_nsec > 0 ? timespec{0, 1000000000L - now.tv_nsec} : timespec{1, 0};
}

// Ends the process by the signal that asked for it, so that whoever
// started the clock sees the status it expects.
[[noreturn]] void end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::_Exit(128 + signal);
}

}  // namespace

int main()
{
    const sigset_t signals = handled_signals();
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    const Framebuffer fb = open_framebuffer();
    const fb_var_screeninfo vinfo = canvas_vinfo(fb);
    // The picture is drawn off screen; only what changed since the picture
    // shown goes to the device, so the display never shows a cleared or
    // half-drawn frame and device memory, slow to write, is spared.
    const std::size_t words = std::size_t{vinfo.xres_virtual} * vinfo.yres_virtual;
    auto* canvas = static_cast<std::uint32_t*>(std::calloc(2 * words, sizeof(std::uint32_t)));
    if (canvas == nullptr) {
        std::perror("Error allocating the off-screen canvas");
        std::exit(3);
    }
    std::uint32_t* shown = canvas + words;

    const Console console = take_console();
    // Stopped (Ctrl-Z on its terminal), the clock could answer no switch
    // request, and the kernel would let the user leave its terminal no more.
    if (console.switching)
        std::signal(SIGTSTP, SIG_IGN);
    bool visible = console_shown(console);
    bool stale = true;  // the device does not hold the picture in shown
    bool drawn = false;
    std::time_t drawnSecond = 0;
    if (visible)
        prepare_display(fb);

    for (;;) {
        // One reading decides both the second drawn and the second waited out.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (!console.switching && console_shown(console) != visible) {
            visible = !visible;  // no switch signals: look each time
            stale = true;
            if (visible)
                prepare_display(fb);
        }
        if (visible && (!drawn || now.tv_sec != drawnSecond)) {
            std::tm local;
            const bool known = localtime_r(&now.tv_sec, &local) != nullptr;
            draw_frame(canvas, known ? &local : nullptr, countdown, vinfo);
            drawn = true;
            drawnSecond = now.tv_sec;
            present(fb, canvas, shown, stale);
            stale = false;
            continue;
        }
        if (visible && stale) {
            present(fb, canvas, shown, true);
            stale = false;
            continue;
        }

        // Until the next second, or while another terminal is shown until
        // the switch back.
        const timespec rest = until_next_second(now);
        siginfo_t info;
        const int signal = sigtimedwait(&signals, &info, visible || !console.switching ? &rest : nullptr);
        if (signal == kReleaseSignal && console.switching) {
            if (allow_release(console))
                visible = false;
        } else if (signal == kAcquireSignal && console.switching) {
            confirm_acquire(console);
            visible = true;
            stale = true;
            prepare_display(fb);
        } else if (signal > 0 && signal != kReleaseSignal && signal != kAcquireSignal) {
            give_back_console(console);
            end_by(signal);
        }
    }
}
