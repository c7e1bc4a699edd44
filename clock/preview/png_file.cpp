#include "png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where libpng's callbacks leave the reason of a failure.
struct Sink {
    int fd;
    int error;               // errno of a failed call, 0 if none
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

// Encodes the picture into the sink's file, band by band; false with the
// reason in the sink. The buffers are made before libpng's jumps can pass
// over them.
bool encode(Sink* sink, std::uint32_t width, std::uint32_t height, const DrawBand& draw)
{
    std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * kBandRows);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        sink->error = ENOMEM;
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, write_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t top = 0; top < height; top += kBandRows) {
        const std::uint32_t rows = std::min(kBandRows, height - top);
        draw(band.data(), top, rows);
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint32_t* source = band.data() + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                row[3 * x] = static_cast<png_byte>(source[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool complain(const char* path, int error, const char* pngMessage = nullptr)
{
    std::fprintf(stderr, "clock-preview: cannot write %s: %s\n", path,
                 error != 0              ? std::strerror(error)
                 : pngMessage != nullptr ? pngMessage
                                         : "unknown error");
    return false;
}

// The file a symbolic link at the end of the path names, link after link,
// whether that file exists yet or not. Relative link targets are taken from
// the link's folder; a loop gives ELOOP.
bool follow_links(const char* path, std::string* target)
{
    *target = path;
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target->c_str(), link, sizeof link - 1);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there yet
        link[n] = '\0';
        const std::size_t slash = target->rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            *target = link;
        else
            *target = target->substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

// The new file while it is written, removed if the preview is stopped.
char temporaryName[PATH_MAX + 32];

void remove_temporary(int signal)
{
    ::unlink(temporaryName);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Writes into a file that is not a regular one, as it is.
bool write_in_place(const char* path, int fd, std::uint32_t width, std::uint32_t height, const DrawBand& draw)
{
    Sink sink{fd, 0, nullptr};
    const bool encoded = encode(&sink, width, height, draw);
    if (::close(fd) != 0 && encoded && errno != EINTR)
        sink.error = errno;
    return encoded && sink.error == 0 ? true : complain(path, sink.error, sink.pngMessage);
}

}  // namespace

bool write_png(const char* path, std::uint32_t width, std::uint32_t height, const DrawBand& draw)
{
    std::string target;
    if (!follow_links(path, &target))
        return complain(path, errno);
    // Opened without truncating to see what is there, and kept where it is
    // not a regular file: what is looked at is what is written.
    const int existing = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int openError = existing < 0 ? errno : 0;
    struct stat old = {};
    const bool looked = existing >= 0 ? ::fstat(existing, &old) == 0 : ::stat(target.c_str(), &old) == 0;
    if (existing >= 0 && looked && !S_ISREG(old.st_mode))
        return write_in_place(path, existing, width, height, draw);
    if (existing >= 0)
        ::close(existing);
    // The mode of the file replaced (looked at on its descriptor where it
    // could be opened), or of a new file under the umask.
    const bool exists = looked && S_ISREG(old.st_mode);
    mode_t mode = old.st_mode & 0777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::size_t slash = target.rfind('/');
    const std::string name = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".clock-preview-XXXXXX";
    if (name.size() >= sizeof temporaryName)
        return complain(path, ENAMETOOLONG);
    std::strcpy(temporaryName, name.c_str());
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, remove_temporary);
    Sink sink{::mkostemp(temporaryName, O_CLOEXEC), 0, nullptr};
    if (sink.fd < 0) {
        // Where no file can be made beside it, the file itself may say more
        // (one that exists but may not be written); else the folder is
        // named where it exists, as its answer may not tell (/proc says
        // "No such file or directory").
        const int error = errno;
        if (openError != 0 && openError != ENOENT)
            return complain(path, openError);
        const std::string folder = target.substr(0, slash == std::string::npos ? 0 : slash + 1);
        struct stat there = {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &there) != 0)
            return complain(path, error);
        std::fprintf(stderr, "clock-preview: cannot write %s: %s (no new file can be made in %s)\n", path,
                     std::strerror(error), folder.empty() ? "." : folder.c_str());
        return false;
    }
    bool ok = ::fchmod(sink.fd, mode) == 0;
    if (!ok)
        sink.error = errno;
    try {
        ok = ok && encode(&sink, width, height, draw);
    } catch (...) {
        ::close(sink.fd);
        ::unlink(temporaryName);
        throw;
    }
    // Whole and on disk before it takes the old file's name.
    if (ok && ::fsync(sink.fd) != 0) {
        sink.error = errno;
        ok = false;
    }
    if (::close(sink.fd) != 0 && ok) {
        sink.error = errno;
        ok = false;
    }
    if (ok && ::rename(temporaryName, target.c_str()) != 0) {
        sink.error = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(temporaryName);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    return ok ? true : complain(path, sink.error, sink.pngMessage);
}
