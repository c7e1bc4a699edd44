// Plays the virtual-terminal switching protocol on its standard input, a
// virtual terminal that is shown, and prints what each request answers, one
// case a line. Run on a real kernel and against the stand-in, the two tables
// must equal vt_protocol.expected.
// Usage: vt_protocol OTHER_VT   (standard input: the terminal under test)
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string answer(int result)
{
    if (result == 0)
        return "ok";
    return errno == EINVAL ? "EINVAL" : errno == ENXIO ? "ENXIO" : std::strerror(errno);
}

unsigned own = 0;
unsigned other = 0;

std::string active()
{
    vt_stat state{};
    if (ioctl(STDIN_FILENO, VT_GETSTATE, &state) != 0)
        return "unknown";
    return state.v_active == own ? "own" : state.v_active == other ? "other" : std::to_string(state.v_active);
}

// The switch signal that came within a second, if any.
std::string signal_seen()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    const timespec second{1, 0};
    siginfo_t info;
    const int s = sigtimedwait(&set, &info, &second);
    return s == SIGUSR1 ? "release signal" : s == SIGUSR2 ? "acquire signal" : "no signal";
}

// A request, then the switch signal it brought, in that order.
std::string asked(unsigned vt)
{
    const std::string result = answer(ioctl(STDIN_FILENO, VT_ACTIVATE, vt));
    return result + ", " + signal_seen();
}

void line(const char* name, const std::string& what)
{
    std::printf("%s: %s\n", name, what.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vt_protocol OTHER_VT\n");
        return 2;
    }
    other = static_cast<unsigned>(std::atoi(argv[1]));
    vt_stat state{};
    if (ioctl(STDIN_FILENO, VT_GETSTATE, &state) != 0) {
        std::perror("vt_protocol: VT_GETSTATE");
        return 1;
    }
    own = state.v_active;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigprocmask(SIG_BLOCK, &set, nullptr);

    line("release in automatic mode", answer(ioctl(STDIN_FILENO, VT_RELDISP, 1)));
    vt_mode mode{};
    mode.mode = VT_PROCESS;
    mode.relsig = SIGUSR1;
    mode.acqsig = SIGUSR2;
    line("process mode", answer(ioctl(STDIN_FILENO, VT_SETMODE, &mode)));
    line("acknowledge, nothing pending", answer(ioctl(STDIN_FILENO, VT_RELDISP, VT_ACKACQ)));
    line("release, nothing pending", answer(ioctl(STDIN_FILENO, VT_RELDISP, 1)));
    line("refuse, nothing pending", answer(ioctl(STDIN_FILENO, VT_RELDISP, 0)));
    line("activate 0", answer(ioctl(STDIN_FILENO, VT_ACTIVATE, 0)));
    line("activate 64", answer(ioctl(STDIN_FILENO, VT_ACTIVATE, 64)));

    line("switch away asked", asked(other));
    const std::string refused = answer(ioctl(STDIN_FILENO, VT_RELDISP, 0));
    line("refuse it", refused + ", shown: " + active());
    line("switch away asked again", asked(other));
    line("release it", answer(ioctl(STDIN_FILENO, VT_RELDISP, 1)));
    usleep(300000);  // the kernel completes the switch from a work queue
    line("then shown", active());
    line("switch back", asked(own));
    usleep(300000);
    line("then shown", active());
    line("acknowledge it", answer(ioctl(STDIN_FILENO, VT_RELDISP, VT_ACKACQ)));
    line("acknowledge again", answer(ioctl(STDIN_FILENO, VT_RELDISP, VT_ACKACQ)));

    mode.mode = VT_AUTO;
    ioctl(STDIN_FILENO, VT_SETMODE, &mode);
    return 0;
}
