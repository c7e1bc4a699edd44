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
                 sink.error != 0   ? std::strerror(sink.error)
                 : sink.pngMessage ? sink.pngMessage
                                   : "unknown error");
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

// Where the picture goes: the path with every symbolic link at its end
// followed, whether the file it names exists yet or not, so a link always
// stays a link to the new picture. Relative link targets are taken from the
// link's folder; a loop gives ELOOP.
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

// A file for the new picture in the target's folder: unnamed where the file
// system allows it, so that nothing is left behind if the process is killed,
// else a hidden named one. The name is empty for an unnamed file.
int make_temporary(const std::string& folder, mode_t mode, std::string* name)
{
    name->clear();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    *name = folder + ".clock-preview-XXXXXX";
    return ::mkostemp(name->data(), O_CLOEXEC);
}

// Gives a complete unnamed file a name beside its target, for the rename.
bool name_temporary(int fd, const std::string& folder, std::string* name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".clock-preview-%d-%d", static_cast<int>(::getpid()), attempt);
        *name = folder + suffix;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Copies the complete picture into a file of several names, so that every
// name shows it. Room for it is asked for first, so that a full disk
// leaves the old picture whole where the file system can say so.
bool copy_into(int from, const char* target, int* error)
{
    const off_t size = ::lseek(from, 0, SEEK_END);
    const int to = ::open(target, O_WRONLY | O_CLOEXEC);
    if (size < 0 || to < 0) {
        *error = errno;
        return false;
    }
    bool ok = true;
    if (::fallocate(to, 0, 0, size) != 0 && errno != EOPNOTSUPP) {
        *error = errno;
        ok = false;
    }
    for (off_t done = 0; ok && done < size;) {
        off_t in = done;
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, static_cast<std::size_t>(size - done), 0);
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            ok = false;
        }
        done += n > 0 ? n : 0;
    }
    if (ok && (::ftruncate(to, size) != 0 || ::fsync(to) != 0)) {
        *error = errno;
        ok = false;
    }
    if (::close(to) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

}  // namespace

bool write_png(const char* path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    std::string target;
    if (!follow_links(path, &target))
        return complain_errno(path);
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return write_in_place(path, pixels, width, height);

    // The permissions of the file replaced, or of a new file under the umask;
    // its owner and group where the caller may keep them.
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string temporary;
    Sink sink{make_temporary(folder, mode & 0777, &temporary), 0, nullptr};
    if (sink.fd < 0)
        return complain_errno(path);
    if (exists && ::fchown(sink.fd, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(sink.fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        // Neither the owner nor the group is the caller's to give (the group
        // alone is where the caller is in it): the new file is the caller's.
    }
    bool ok = true;
    if (::fchmod(sink.fd, mode) != 0) {  // after the owner: a change of owner clears set-id bits
        sink.error = errno;
        ok = false;
    }
    ok = ok && encode(&sink, pixels, width, height);
    // On disk before it takes the old file's name.
    if (ok && ::fsync(sink.fd) != 0) {
        sink.error = errno;
        ok = false;
    }
    if (ok && exists && existing.st_nlink > 1) {
        // Replacing one name would split the file from its other names.
        ok = copy_into(sink.fd, target.c_str(), &sink.error);
    } else if (ok) {
        if (temporary.empty() && !name_temporary(sink.fd, folder, &temporary)) {
            sink.error = errno;
            temporary.clear();
            ok = false;
        } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
            sink.error = errno;
            ok = false;
        } else {
            temporary.clear();  // it has the target's name now
        }
    }
    if (::close(sink.fd) != 0 && ok) {
        sink.error = errno;
        ok = false;
    }
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    return ok ? true : complain(path, sink);
}
