#include "png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where libpng's callbacks leave the reason of a failure.
struct Sink {
    int fd;
    int error;               // errno of a failed write, 0 if none
    const char* pngMessage;  // libpng's own complaint, if any
};

void write_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    while (length > 0) {
        const ssize_t n = ::write(sink->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink->error = n < 0 ? errno : EIO;
            png_error(png, "write failed");
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void flush_nothing(png_structp) {}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    if (sink->error == 0)
        sink->pngMessage = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encodes the picture into fd; false with the reason in sink.
bool encode(Sink* sink, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        sink->error = ENOMEM;
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, sink, write_bytes, flush_nothing);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                row[3 * x] = static_cast<png_byte>(source[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool complain(const char* path, const Sink& sink)
{
    std::fprintf(stderr, "clock-preview: cannot write %s: %s\n", path,
                 sink.error != 0 ? std::strerror(sink.error) : sink.pngMessage ? sink.pngMessage : "unknown error");
    return false;
}

bool complain_errno(const char* path)
{
    Sink sink{-1, errno, nullptr};
    return complain(path, sink);
}

// Writes into what is there: a device, a FIFO, a terminal.
bool write_in_place(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    Sink sink{::open(path, O_WRONLY | O_CLOEXEC), 0, nullptr};
    if (sink.fd < 0)
        return complain_errno(path);
    const bool encoded = encode(&sink, pixels, width, height);
    if (::close(sink.fd) != 0 && encoded && errno != EINTR)
        sink.error = errno;
    return encoded && sink.error == 0 ? true : complain(path, sink);
}

}  // namespace

bool write_png(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    struct stat existing;
    const bool exists = ::stat(path, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return write_in_place(path, pixels, width, height);

    // The new file goes beside the old one (beside a symbolic link's target,
    // which keeps the link), so the rename replaces it in one step.
    std::string target = path;
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) == nullptr)
            return complain_errno(path);
        target = resolved;
    }
    const std::size_t slash = target.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                            ".clock-preview-XXXXXX";
    Sink sink{::mkostemp(temporary.data(), O_CLOEXEC), 0, nullptr};
    if (sink.fd < 0)
        return complain_errno(path);
    // The permissions of the file replaced, or of a new file under the umask.
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    bool ok = true;
    if (::fchmod(sink.fd, mode) != 0) {
        sink.error = errno;
        ok = false;
    }
    ok = ok && encode(&sink, pixels, width, height);
    // On disk before it takes the old file's name.
    if (ok && ::fsync(sink.fd) != 0) {
        sink.error = errno;
        ok = false;
    }
    if (::close(sink.fd) != 0 && ok) {
        sink.error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        sink.error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return complain(path, sink);
    }
    return true;
}
