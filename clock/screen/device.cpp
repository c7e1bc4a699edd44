/*
 * Opens /dev/fb0, checks that its pixel format can be drawn, maps its memory and hands the rest of
 * the program a description of the usable pixels. try_open_framebuffer does the work and reports
 * failures to its caller, while open_framebuffer turns a failure into a message and an exit
 * status. The mode read at opening stays in the Framebuffer: check_framebuffer compares the device
 * with it and activate_mode sets it again. canvas_vinfo and device_memory derive from the same
 * structure what the drawing and writing code takes.
 */
#include "device.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "present.h"

namespace {

// The second line of a refused open: who may open the device, and how a
// user becomes one of them.
void explain_access()
{
    struct stat st;
    // A device owned by group 0, or by a group without an entry, gives no useful name to join, so
    // the advice falls back to "video".
    const group* owner = ::stat("/dev/fb0", &st) == 0 ? ::getgrgid(st.st_gid) : nullptr;
    const char* group = owner != nullptr && owner->gr_gid != 0 ? owner->gr_name : "video";
    const passwd* user = ::getpwuid(::getuid());
    std::fprintf(stderr,
                 "Only root and the members of group %s may draw on /dev/fb0: have root add you "
                 "(usermod -aG %s %s) and log in again, or run clock as root.\n",
                 group, group, user != nullptr ? user->pw_name : "USER");
}

// A directcolor device looks each channel's value up in a colour map: a
// linear one makes its pixels mean what a truecolor device's would.
bool load_linear_colour_map(int fd, const fb_var_screeninfo& vinfo)
{
    // The longest channel sets the table's length, and shorter channels reach full intensity early
    // and stay there. With 5, 6 and 5 bits the length is 64: red's top is 31, so entry 16 is 16 *
    // 65535 / 31 = 33824, and entries 31 to 63 are all 65535.
    const std::uint32_t length = 1u << std::max({vinfo.red.length, vinfo.green.length, vinfo.blue.length});
    std::vector<std::uint16_t> values(3 * std::size_t{length});
    const fb_bitfield* fields[3] = {&vinfo.red, &vinfo.green, &vinfo.blue};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t top = (1u << fields[c]->length) - 1;
        for (std::uint32_t i = 0; i < length; ++i)
            values[c * std::size_t{length} + i] = static_cast<std::uint16_t>(std::min(i, top) * 65535 / top);
    }
    fb_cmap map{};
    map.start = 0;
    map.len = length;
    map.red = values.data();
    map.green = values.data() + length;
    map.blue = values.data() + 2 * std::size_t{length};
    return ::ioctl(fd, FBIOPUTCMAP, &map) == 0;
}

}  // namespace

bool try_open_framebuffer(Framebuffer* out, OpenFailure* failure)
{
    Framebuffer fb{};
    // Every failure after the open goes through here, so the descriptor is closed on each of those
    // paths. errno is read before close(), which may overwrite it. withError is false where the
    // refusal comes from a check and not from a system call, as errno then says nothing about it.
    const auto fail = [&](int status, const char* message, bool withError) {
        failure->status = status;
        failure->error = withError ? errno : 0;
        if (withError)
            std::snprintf(failure->message, sizeof failure->message, "%s: %s", message, std::strerror(errno));
        else
            std::snprintf(failure->message, sizeof failure->message, "%s", message);
        if (fb.fd >= 0)
            ::close(fb.fd);
        return false;
    };
    fb.fd = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
    if (fb.fd < 0)
        return fail(1, "Error: cannot open framebuffer device", true);
    if (::ioctl(fb.fd, FBIOGET_VSCREENINFO, &fb.vinfo) != 0)
        return fail(2, "Error reading variable information", true);
    if (::ioctl(fb.fd, FBIOGET_FSCREENINFO, &fb.finfo) != 0)
        return fail(2, "Error reading fixed information", true);

    char why[128], message[256];
    if (!pick_pixel_format(fb.vinfo, fb.finfo, &fb.format, why, sizeof why)) {
        std::snprintf(message, sizeof message,
                      "Error: unsupported framebuffer pixel format: %s "
                      "(needs truecolor or directcolor packed pixels of 8, 16, 24 or 32 bits)",
                      why);
        return fail(4, message, false);
    }

    // Done before the mapping, so that mmap is the last step that can fail and fail() never has a
    // mapping to undo.
    if (fb.finfo.visual == FB_VISUAL_DIRECTCOLOR && !load_linear_colour_map(fb.fd, fb.vinfo))
        return fail(4, "Error: cannot load the directcolor colour map", true);

    const MappingPlan plan =
        plan_mapping(fb.vinfo, fb.finfo, fb.format.bytesPerPixel, static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    if (plan.rows == 0 || plan.columns == 0) {
        std::snprintf(message, sizeof message,
                      "Error mapping framebuffer device to memory: no pixel of the screen lies inside the device "
                      "memory (xres_virtual %u, yres_virtual %u, %u bits per pixel, line_length %u, smem_len %u)",
                      fb.vinfo.xres_virtual, fb.vinfo.yres_virtual, fb.vinfo.bits_per_pixel, fb.finfo.line_length,
                      fb.finfo.smem_len);
        return fail(3, message, false);
    }
    // The drawing code indexes the canvas in 32-bit words; it never needs
    // more: rows x columns pixels lie inside smem_len, a 32-bit byte count.
    fb.mappingLength = static_cast<std::size_t>(plan.length);
    fb.mapping = ::mmap(nullptr, fb.mappingLength, PROT_READ | PROT_WRITE, MAP_SHARED, fb.fd, 0);
    if (fb.mapping == MAP_FAILED)
        return fail(3, "Error mapping framebuffer device to memory", true);
    // The mapping starts at device offset 0 and the first pixel lies pageOffset bytes into it.
    // Both addresses are kept, because munmap needs the one mmap returned.
    fb.pixels = static_cast<unsigned char*>(fb.mapping) + plan.pageOffset;
    fb.stride = static_cast<std::size_t>(plan.stride);
    fb.rows = plan.rows;
    fb.columns = plan.columns;
    *out = fb;
    return true;
}

Framebuffer open_framebuffer()
{
    Framebuffer fb;
    OpenFailure failure;
    if (try_open_framebuffer(&fb, &failure))
        return fb;
    std::fprintf(stderr, "%s\n", failure.message);
    // Group membership helps only when the open itself was refused for lack of permission; a
    // missing device, for example, gets the plain message alone.
    if (failure.status == 1 && (failure.error == EACCES || failure.error == EPERM))
        explain_access();
    std::exit(failure.status);
}

void close_framebuffer(Framebuffer* fb)
{
    ::munmap(fb->mapping, fb->mappingLength);
    ::close(fb->fd);
    fb->fd = -1;
    fb->mapping = nullptr;
    fb->pixels = nullptr;
}

DeviceState check_framebuffer(const Framebuffer& fb)
{
    fb_var_screeninfo now;
    fb_fix_screeninfo nowFixed;
    if (::ioctl(fb.fd, FBIOGET_VSCREENINFO, &now) != 0 || ::ioctl(fb.fd, FBIOGET_FSCREENINFO, &nowFixed) != 0) {
        // The || stops at the first ioctl that fails, so errno belongs to that one. Only ENODEV
        // counts as a lost device; any other error keeps the present mapping in use and is
        // reported once per process, however often this is called.
        if (errno == ENODEV)
            return DeviceState::gone;
        static bool said = false;
        if (!said) {
            std::fprintf(stderr, "clock: cannot ask the framebuffer for its mode: %s; drawing on as it was mapped\n",
                         std::strerror(errno));
            said = true;
        }
        return DeviceState::same;
    }
    // The comparison is with the mode found at opening, which is not updated here: a change is
    // reported on each call until the caller opens the device again.
    return same_mode(now, nowFixed, fb.vinfo, fb.finfo) ? DeviceState::same : DeviceState::changed;
}

void activate_mode(const Framebuffer& fb)
{
    // Starts from the mode the mapping was planned for, so rows and stride still match if the
    // driver accepts it. Without FB_ACTIVATE_FORCE the kernel skips a mode equal to the current
    // one, and nothing would be set again.
    fb_var_screeninfo mode = fb.vinfo;
    mode.xoffset = 0;
    mode.yoffset = 0;
    mode.activate = FB_ACTIVATE_NOW | FB_ACTIVATE_FORCE;
    static bool said = false;
    if (::ioctl(fb.fd, FBIOPUT_VSCREENINFO, &mode) != 0 && !said) {
        std::fprintf(stderr, "clock: cannot set the framebuffer's mode: %s; drawing on in the mode it has\n",
                     std::strerror(errno));
        said = true;
    }
}

void prepare_display(const Framebuffer& fb)
{
    ::ioctl(fb.fd, FBIOBLANK, FB_BLANK_UNBLANK);
    // The console may have scrolled by panning: show the top-left corner,
    // where the picture is drawn.
    fb_var_screeninfo now;
    // Panning is asked for only when an offset is not 0. Like the unblanking above, it is a best
    // effort: a driver that refuses does not stop the clock.
    if (::ioctl(fb.fd, FBIOGET_VSCREENINFO, &now) == 0 && (now.xoffset != 0 || now.yoffset != 0)) {
        now.xoffset = 0;
        now.yoffset = 0;
        ::ioctl(fb.fd, FBIOPAN_DISPLAY, &now);
    }
    // The colour map belongs to the device and not to this descriptor, so another program may have
    // replaced it since the opening.
    if (fb.finfo.visual == FB_VISUAL_DIRECTCOLOR)
        load_linear_colour_map(fb.fd, fb.vinfo);
}

// Replaces the virtual size with the rows and columns the mapping plan allowed, so that code
// looping up to xres_virtual and yres_virtual stays inside the mapped pixels.
fb_var_screeninfo canvas_vinfo(const Framebuffer& fb)
{
    fb_var_screeninfo vinfo = fb.vinfo;
    vinfo.xres_virtual = fb.columns;
    vinfo.yres_virtual = fb.rows;
    return vinfo;
}

// The result points at fb's format and mapping instead of owning them: fb must stay in place while
// it is used, and it must be taken anew after the device is closed or reopened.
DeviceMemory device_memory(const Framebuffer& fb)
{
    return {&fb.format, fb.pixels, fb.stride, fb.rows, fb.columns};
}
