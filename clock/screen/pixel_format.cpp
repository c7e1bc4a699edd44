/*
 * Works out from the kernel's two screen descriptions whether the clock can draw on a device, how
 * colours become its pixels, and how much of its memory may be mapped and written. It makes no
 * system calls. pick_pixel_format has to accept a device before plan_mapping is asked, since its
 * bytesPerPixel is a divisor there; same_mode later tells whether those results still hold.
 */
#include "pixel_format.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* visual_name(std::uint32_t visual)
{
    switch (visual) {
        case FB_VISUAL_MONO01:
            return "mono01";
        case FB_VISUAL_MONO10:
            return "mono10";
        case FB_VISUAL_TRUECOLOR:
            return "truecolor";
        case FB_VISUAL_PSEUDOCOLOR:
            return "pseudocolor";
        case FB_VISUAL_DIRECTCOLOR:
            return "directcolor";
        case FB_VISUAL_STATIC_PSEUDOCOLOR:
            return "static pseudocolor";
        case FB_VISUAL_FOURCC:
            return "fourcc";
        default:
            return "unknown";
    }
}

// The limits on length keep the shifts by it defined and the highest channel value above 0.
bool field_fits(const fb_bitfield& f, unsigned bits)
{
    // In 64 bits: an offset near 2^32 must not wrap round to a small sum.
    return f.length >= 1 && f.length <= 16 && f.msb_right == 0 && std::uint64_t{f.offset} + f.length <= bits;
}

}  // namespace

bool pick_pixel_format(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, PixelFormat* format, char* why,
                       std::size_t whySize)
{
    const unsigned bits = vinfo.bits_per_pixel;
    const bool packed = finfo.type == FB_TYPE_PACKED_PIXELS;
    const bool colour = finfo.visual == FB_VISUAL_TRUECOLOR || finfo.visual == FB_VISUAL_DIRECTCOLOR;
    const bool depth = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!packed || !colour || !depth || vinfo.grayscale != 0 || vinfo.nonstd != 0 || !field_fits(vinfo.red, bits) ||
        !field_fits(vinfo.green, bits) || !field_fits(vinfo.blue, bits)) {
        std::snprintf(why, whySize, "%u bits per pixel, %s visual%s%s", bits, visual_name(finfo.visual),
                      packed ? "" : ", not packed pixels", vinfo.nonstd != 0 ? ", non-standard layout" : "");
        return false;
    }
    format->bytesPerPixel = bits / 8;
    // With this layout a 0x00RRGGBB word already is the device's pixel, with no conversion; the
    // transp field is not looked at.
    format->canvasWordIsDevicePixel = bits == 32 && vinfo.red.offset == 16 && vinfo.red.length == 8 &&
                                      vinfo.green.offset == 8 && vinfo.green.length == 8 && vinfo.blue.offset == 0 &&
                                      vinfo.blue.length == 8;
    const fb_bitfield* fields[3] = {&vinfo.red, &vinfo.green, &vinfo.blue};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t top = (1u << fields[c]->length) - 1;
        // Scales 0..255 to the field's range, rounded to nearest, then moves it into place. For 5
        // bits at offset 11, 128 gives (128 x 31 + 127) / 255 = 16, stored as 16 << 11 = 32768;
        // 255 gives 31, the field's top.
        for (std::uint32_t v = 0; v < 256; ++v)
            format->channel[c][v] = (v * top + 127) / 255 << fields[c]->offset;
    }
    return true;
}

MappingPlan plan_mapping(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, unsigned bytesPerPixel,
                         std::uint64_t pageSize)
{
    MappingPlan plan{};
    // A driver that reports no line length packs its rows.
    plan.stride = finfo.line_length != 0 ? finfo.line_length : std::uint64_t{vinfo.xres_virtual} * bytesPerPixel;
    if (plan.stride == 0)
        return plan;  // nothing to show: no rows, no columns
    const std::uint64_t wanted = plan.stride * vinfo.yres_virtual;
    // Never beyond the memory the device has. At 1920 x 1080 and 4 bytes, stride is 7680 and
    // 8294400 bytes are wanted; with a smem_len of 4000000, size is 4000000 and rows becomes 520.
    const std::uint64_t size = std::min<std::uint64_t>(wanted, finfo.smem_len);
    // The memory may start inside a page, so the mapping is longer by the bytes before it.
    plan.pageOffset = finfo.smem_start % pageSize;
    plan.length = plan.pageOffset + size;
    // Rounded down: a last row only partly inside the memory is left out.
    plan.rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(vinfo.yres_virtual, size / plan.stride));
    // A stride too short for xres_virtual pixels cuts the columns, so a row never runs into the
    // next.
    plan.columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(vinfo.xres_virtual, plan.stride / bytesPerPixel));
    return plan;
}

bool same_mode(const fb_var_screeninfo& a, const fb_fix_screeninfo& af, const fb_var_screeninfo& b,
               const fb_fix_screeninfo& bf)
{
    const auto same_field = [](const fb_bitfield& x, const fb_bitfield& y) {
        return x.offset == y.offset && x.length == y.length && x.msb_right == y.msb_right;
    };
    // Compares what the format and the mapping are derived from, smem_start included because
    // pageOffset comes from it. xoffset and yoffset are left out, so panning alone is no change of
    // mode.
    return a.xres == b.xres && a.yres == b.yres && a.xres_virtual == b.xres_virtual &&
           a.yres_virtual == b.yres_virtual && a.bits_per_pixel == b.bits_per_pixel && a.grayscale == b.grayscale &&
           a.nonstd == b.nonstd && same_field(a.red, b.red) && same_field(a.green, b.green) &&
           same_field(a.blue, b.blue) && same_field(a.transp, b.transp) && af.type == bf.type &&
           af.type_aux == bf.type_aux && af.visual == bf.visual && af.line_length == bf.line_length &&
           af.smem_start == bf.smem_start && af.smem_len == bf.smem_len;
}
