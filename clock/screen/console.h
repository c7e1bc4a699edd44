// The virtual terminal the clock runs on. The clock takes it for the
// picture: graphics mode, so the console draws neither text nor cursor over
// it, and VT switches under the clock's control, so it never paints over
// another terminal. Everything is given back when the clock ends.
#pragma once

#include <termios.h>

#include <csignal>

// The signals the kernel sends when the user switches away from the
// clock's terminal and back to it.
constexpr int kReleaseSignal = SIGUSR1;
constexpr int kAcquireSignal = SIGUSR2;

struct Console {
    int fd = -1;             // the terminal, or -1 when the clock runs on none
    unsigned number = 0;     // its number, 1 to 63
    bool graphics = false;   // graphics mode is set
    bool switching = false;  // switches wait for the clock's answer
    unsigned previous = 0;   // the terminal shown before the clock showed its own, 0 if none
    bool keysOff = false;    // the line settings below are the clock's, taken from saved
    termios saved{};
};

// The terminal the clock runs on (standard input, else the controlling
// terminal) when it is a virtual terminal, taken as above. Keys typed on it
// reach nobody while the clock owns it: no signals (Ctrl-C, Ctrl-\), no
// echo, nothing queued; switching terminals with the keyboard still works,
// since the keyboard driver does it before the line sees a key. kReleaseSignal
// and kAcquireSignal must be blocked before. A refusal is said once on
// standard error; the clock draws all the same.
Console take_console();

// Whether the clock's terminal is the one shown; true without a terminal.
bool console_shown(const Console& console);

// Brings the clock's terminal to the screen, as a service started on a
// terminal of its own needs, and notes the one shown before. Called only
// once the clock has a picture to show.
void show_console(Console* console);

// Answers the kernel's switch signals: the clock has stopped writing and
// the switch away may go ahead (false: no switch was waiting, the terminal
// is still shown), or the clock has its terminal back.
bool allow_release(const Console& console);
void confirm_acquire(const Console& console);

// Gives the terminal back to the console: its line settings with the keys
// typed meanwhile thrown away, text mode, which redraws its text, and
// automatic switching; if the clock brought its terminal to the
// screen and it is still shown, the terminal shown before comes back. (Not the modes found at the start: a clock
// killed outright leaves graphics mode behind, and the next one would keep
// the console dead.)
void give_back_console(const Console& console);
