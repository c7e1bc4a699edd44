// The framebuffer device: the only code that makes its system calls (open,
// ioctl, mmap). How its pixels are laid out is worked out in pixel_format,
// how a canvas is written into them in present. The clock draws into
// windows of 0x00RRGGBB words and hands them over one by one.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

#include "pixel_format.h"
#include "present.h"

struct Framebuffer {
    int fd;
    fb_var_screeninfo vinfo;
    fb_fix_screeninfo finfo;
    void* mapping;
    std::size_t mappingLength;
    unsigned char* pixels;  // the first pixel inside the mapping
    std::size_t stride;     // bytes from one row to the next
    std::uint32_t rows;     // rows that lie inside the mapping
    std::uint32_t columns;  // pixels per row that lie inside the mapping
    PixelFormat format;
};

// Why "/dev/fb0" could not be taken: the message as the clock prints it,
// the exit status it gives, and the system's error (0 if none).
struct OpenFailure {
    int status;
    int error;
    char message[320];
};

// Opens, describes and maps "/dev/fb0"; false, with the failure, if it
// cannot be used. Nothing stays open then.
bool try_open_framebuffer(Framebuffer* fb, OpenFailure* failure);

// The same, but a failure is printed (with what to do where access is
// refused) and ends the process with its status.
Framebuffer open_framebuffer();

// Lets go of the device: its mapping, then its descriptor.
void close_framebuffer(Framebuffer* fb);

// What the device is now, read each cycle: still there and as mapped; gone
// (its driver unregistered it, and the descriptor answers ENODEV); or
// changed (another geometry or pixel format was set), so it must be
// opened and mapped again. A request that fails otherwise counts as the
// same: the mapping stays valid whatever the driver answers, and a clock
// that drew nothing until the driver answered again would show a frozen
// picture. The first such failure is said on standard error.
enum class DeviceState { same, gone, changed };
DeviceState check_framebuffer(const Framebuffer& fb);

// Sets the mode the device reports as the one shown: a DRM driver's
// framebuffer emulation shows nothing of a new device until then. A driver
// that refuses it shows the mode it has, into which the clock draws on; the
// first refusal is said on standard error.
void activate_mode(const Framebuffer& fb);

// Makes the picture drawn the one shown: unblanks the display, pans it
// back to its top-left corner and reloads a directcolor colour map, which
// another program or the text console may have changed. Failures are
// ignored: the clock goes on drawing.
void prepare_display(const Framebuffer& fb);

// The screen description the clock draws with: the rows and columns of
// the virtual screen that lie inside the mapping, so the canvas is never
// larger than what the device can show.
fb_var_screeninfo canvas_vinfo(const Framebuffer& fb);

// The device's memory, as present_window writes it.
DeviceMemory device_memory(const Framebuffer& fb);
