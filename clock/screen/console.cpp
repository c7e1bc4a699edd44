#include "console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Virtual terminals are character devices 4:1 to 4:63; 4:0 is whichever
// one is shown, not a terminal of the clock's own.
unsigned vt_number(int fd)
{
    unsigned device = 0;  // the kernel's encoding, which major() and minor() read
    if (::ioctl(fd, TIOCGDEV, &device) != 0 || major(device) != 4 || minor(device) < 1 || minor(device) > 63)
        return 0;
    return minor(device);
}

}  // namespace

Console take_console()
{
    Console console;
    console.number = vt_number(STDIN_FILENO);
    if (console.number != 0) {
        console.fd = STDIN_FILENO;
    } else {
        const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return console;
        console.number = vt_number(fd);
        if (console.number == 0) {
            ::close(fd);
            return console;
        }
        console.fd = fd;
    }

    // Raw input without echo or signals: a key typed on the kiosk's
    // keyboard can neither end the clock nor land on the console later.
    if (::tcgetattr(console.fd, &console.saved) == 0) {
        termios raw = console.saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        console.keysOff = ::tcsetattr(console.fd, TCSANOW, &raw) == 0;
        ::tcflush(console.fd, TCIFLUSH);
    }

    if (::ioctl(console.fd, KDSETMODE, KD_GRAPHICS) != 0) {
        std::fprintf(stderr, "clock: cannot set tty%u to graphics mode: %s; console text may show over the clock\n",
                     console.number, std::strerror(errno));
        return console;
    }
    console.graphics = true;

    vt_mode mode{};
    mode.mode = VT_PROCESS;
    mode.relsig = kReleaseSignal;
    mode.acqsig = kAcquireSignal;
    console.switching = ::ioctl(console.fd, VT_SETMODE, &mode) == 0;
    if (!console.switching)
        std::fprintf(stderr, "clock: cannot take the switching of tty%u: %s; the clock looks once a second\n",
                     console.number, std::strerror(errno));
    return console;
}

bool console_shown(const Console& console)
{
    if (console.fd < 0)
        return true;
    vt_stat state{};
    return ::ioctl(console.fd, VT_GETSTATE, &state) != 0 || state.v_active == console.number;
}

void show_console(Console* console)
{
    vt_stat state{};
    if (console->fd < 0 || ::ioctl(console->fd, VT_GETSTATE, &state) != 0 || state.v_active == console->number)
        return;
    // The switch completes asynchronously; the acquire signal, or the next
    // look at the active terminal, tells the clock when its terminal is shown.
    if (::ioctl(console->fd, VT_ACTIVATE, console->number) == 0)
        console->previous = state.v_active;
}

bool allow_release(const Console& console)
{
    return ::ioctl(console.fd, VT_RELDISP, 1) == 0;
}

void confirm_acquire(const Console& console)
{
    ::ioctl(console.fd, VT_RELDISP, VT_ACKACQ);
}

void give_back_console(const Console& console)
{
    if (console.keysOff) {
        ::tcflush(console.fd, TCIFLUSH);
        ::tcsetattr(console.fd, TCSANOW, &console.saved);
    }
    if (console.switching) {
        vt_mode mode{};
        mode.mode = VT_AUTO;
        ::ioctl(console.fd, VT_SETMODE, &mode);
    }
    if (console.graphics)
        ::ioctl(console.fd, KDSETMODE, KD_TEXT);
    if (console.previous != 0 && console_shown(console))
        ::ioctl(console.fd, VT_ACTIVATE, console.previous);
}
