// For the boot test inside the guest: tells which virtual terminal is shown
// and a terminal's display mode, and switches terminals as the keyboard's
// Alt+Fn does (the guest has no kbd package, so no chvt).
//   vt_state active        the terminal shown, as "8"
//   vt_state mode N        "graphics" or "text" for /dev/ttyN
//   vt_state activate N    shows /dev/ttyN
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "active" && argc == 2) {
        const int fd = open("/dev/tty0", O_RDONLY | O_NOCTTY);
        vt_stat state{};
        if (fd < 0 || ioctl(fd, VT_GETSTATE, &state) != 0) {
            std::perror("vt_state: /dev/tty0");
            return 1;
        }
        std::printf("%u\n", state.v_active);
        return 0;
    }
    if ((what == "mode" || what == "activate") && argc == 3) {
        const int n = std::atoi(argv[2]);
        const std::string tty = "/dev/tty" + std::to_string(n);
        const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY);
        if (fd < 0) {
            std::perror(tty.c_str());
            return 1;
        }
        if (what == "activate")
            return ioctl(fd, VT_ACTIVATE, n) == 0 && ioctl(fd, VT_WAITACTIVE, n) == 0 ? 0 : 1;
        int mode = -1;
        if (ioctl(fd, KDGETMODE, &mode) != 0) {
            std::perror("vt_state: KDGETMODE");
            return 1;
        }
        std::puts(mode == KD_GRAPHICS ? "graphics" : "text");
        return 0;
    }
    std::fprintf(stderr, "usage: vt_state active | mode N | activate N\n");
    return 2;
}
