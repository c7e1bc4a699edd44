// clock: a full-screen clock on the Linux framebuffer "/dev/fb0".
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "console.h"
#include "device.h"
#include "frame.h"
#include "screen_state.h"

namespace {

// How long a device that went away (its driver replaced by another, say)
// may take to come back, and how often the clock looks for it meanwhile.
constexpr int kDeviceWaitSeconds = 10;
constexpr long long kDevicePollNs = 100000000;
constexpr long long kSecondNs = 1000000000;

long long monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kSecondNs + now.tv_nsec;
}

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

// Sizes the windows the picture is composed in for the device; where the
// memory is not there, gives the terminal back (if taken) and ends with
// status 3.
void size_windows(ScreenState* screen, const Framebuffer& fb, const Console& console)
{
    try {
        size_screen(screen, device_memory(fb), canvas_vinfo(fb));
    } catch (const std::bad_alloc&) {
        give_back_console(console);
        errno = ENOMEM;
        std::perror("Error allocating the off-screen canvas");
        std::exit(3);
    }
}

// What the device shows, as the clock knows it.
enum class Shown {
    away,     // another terminal is shown: nothing may be written to the device
    stale,    // the clock's terminal is shown, but the device does not hold the picture presented last
    current,  // the device holds the picture presented last
};

// The clock's terminal and device between two cycles.
struct State {
    Console console;
    Framebuffer fb;
    Shown shown;
    bool modeToSet;  // a new device whose mode is set once its terminal is shown
};

// Makes the device show the clock's picture once its terminal is shown: a
// new device's mode first, then the display itself.
void show_device(State* s)
{
    if (s->fb.fd < 0)
        return;
    if (s->modeToSet) {
        activate_mode(s->fb);
        s->modeToSet = false;
    }
    prepare_display(s->fb);
}
// Answers one of the handled signals. A switch signal is checked against the
// terminal the kernel shows: one that does not match (a stray kill) changes
// nothing. The end signals give the terminal back and end the process.
void answer(int signal, State* s)
{
    if (signal == kReleaseSignal && s->console.switching) {
        if (allow_release(s->console))
            s->shown = Shown::away;
    } else if (signal == kAcquireSignal && s->console.switching) {
        if (!console_shown(s->console))
            return;
        confirm_acquire(s->console);
        if (s->shown == Shown::away) {
            s->shown = Shown::stale;
            show_device(s);
        }
    } else if (signal > 0 && signal != kReleaseSignal && signal != kAcquireSignal) {
        give_back_console(s->console);
        end_by(signal);
    }
}

// Opens the device again after it went away or changed, waiting for it
// until a deadline on the monotonic clock while answering signals (which
// end a pause early, and must not shorten the wait), and sizes the
// pictures for it; its mode is set so that it shows once its terminal is
// shown. A device that does not come back ends the clock with status 1, so
// that a service manager starts it again.
void reopen(State* s, ScreenState* screen, const sigset_t& signals)
{
    OpenFailure failure{};
    const long long deadline = monotonic_ns() + kDeviceWaitSeconds * kSecondNs;
    while (!try_open_framebuffer(&s->fb, &failure)) {
        const long long left = deadline - monotonic_ns();
        if (left <= 0) {
            give_back_console(s->console);
            std::fprintf(stderr, "%s\nclock: the framebuffer went away and none came back within %d s\n",
                         failure.message, kDeviceWaitSeconds);
            std::exit(1);
        }
        const long long pauseNs = left < kDevicePollNs ? left : kDevicePollNs;
        const timespec pause{0, static_cast<long>(pauseNs)};
        siginfo_t info;
        answer(sigtimedwait(&signals, &info, &pause), s);
    }
    size_windows(screen, s->fb, s->console);
    s->modeToSet = true;
    if (s->shown != Shown::away) {
        s->shown = Shown::stale;
        show_device(s);
    }
}

}  // namespace

int main()
{
    const sigset_t signals = handled_signals();
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    State s{};
    s.fb = open_framebuffer();
    // The picture is drawn off screen, a window at a time; only what changed
    // since the picture shown goes to the device, with a share of the screen
    // written again, so the display never shows a cleared or half-drawn
    // frame, device memory, slow to write, is spared, and whatever another
    // writer changed does not stay.
    ScreenState screen;
    screen.zone = zone_file();
    reload_zone(&screen.zone);               // before the first conversion reads it
    size_windows(&screen, s.fb, s.console);  // no terminal taken yet

    s.console = take_console();
    // Stopped (Ctrl-Z on its terminal), the clock could answer no switch
    // request, and the kernel would let the user leave its terminal no more.
    if (s.console.switching)
        std::signal(SIGTSTP, SIG_IGN);
    show_console(&s.console);
    s.shown = console_shown(s.console) ? Shown::stale : Shown::away;
    if (s.shown != Shown::away)
        prepare_display(s.fb);

    for (;;) {
        // One reading decides both the second drawn and the second waited out.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (!s.console.switching && console_shown(s.console) != (s.shown != Shown::away)) {
            // No switch signals: look each time.
            s.shown = s.shown == Shown::away ? Shown::stale : Shown::away;
            if (s.shown != Shown::away)
                show_device(&s);
        }
        // A resume or a clock step may have cost the device its picture
        // (the console's or the driver's), and nothing says so.
        if (screen_maybe_lost(&screen) && s.shown == Shown::current) {
            s.shown = Shown::stale;
            show_device(&s);
        }
        const bool compose = s.shown != Shown::away && second_due(screen, now);
        // The mapping is written only while the device is the one mapped:
        // looked at once before each write.
        if ((compose || s.shown == Shown::stale) && check_framebuffer(s.fb) != DeviceState::same) {
            close_framebuffer(&s.fb);
            reopen(&s, &screen, signals);
            continue;
        }
        if (compose || s.shown == Shown::stale) {
            const fb_var_screeninfo vinfo = canvas_vinfo(s.fb);
            const DeviceMemory device = device_memory(s.fb);
            if (compose)
                show_second(&screen, device, vinfo, now, s.shown == Shown::stale);
            else
                show_again(&screen, device, vinfo);
            s.shown = Shown::current;
            continue;
        }

        // Until the next second, or while another terminal is shown until
        // the switch back.
        const timespec rest = until_next_second(now);
        siginfo_t info;
        answer(sigtimedwait(&signals, &info, s.shown != Shown::away || !s.console.switching ? &rest : nullptr), &s);
    }
}
