// Which pixels a running clock changed from one second to the next, read
// from its device memory itself: snapshots PREFIX.1 to PREFIX.N of a
// WIDTH x HEIGHT screen of 32-bit pixels, packed, compared one with the
// next. Writes, for each second from the first, its runs of changed pixels
// and their new values (the first second's none: it is the whole screen),
// as clock-floor reads them:
//   per second: u32 runs; per run: u32 x, y, count, then count u32 values
// and removes each snapshot once read.
// Usage: changed-pixels WIDTH HEIGHT PREFIX N OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool read_snapshot(const std::string& path, std::vector<std::uint32_t>* words)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    const std::size_t got = std::fread(words->data(), 4, words->size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    return got == words->size();
}

void put(std::vector<std::uint32_t>* out, std::uint32_t v)
{
    out->push_back(v);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: changed-pixels WIDTH HEIGHT PREFIX N OUTPUT\n");
        return 2;
    }
    const auto width = static_cast<std::uint32_t>(std::atol(argv[1]));
    const auto height = static_cast<std::uint32_t>(std::atol(argv[2]));
    const std::string prefix = argv[3];
    const long seconds = std::atol(argv[4]);
    std::vector<std::uint32_t> before(std::size_t{width} * height), after(before.size()), out;
    if (!read_snapshot(prefix + ".1", &before)) {
        std::fprintf(stderr, "changed-pixels: cannot read %s.1\n", prefix.c_str());
        return 1;
    }
    put(&out, 0);
    for (long k = 2; k <= seconds; ++k) {
        if (!read_snapshot(prefix + "." + std::to_string(k), &after)) {
            std::fprintf(stderr, "changed-pixels: cannot read %s.%ld\n", prefix.c_str(), k);
            return 1;
        }
        const std::size_t countAt = out.size();
        put(&out, 0);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width;) {
                const std::size_t i = std::size_t{y} * width + x;
                if (before[i] == after[i]) {
                    ++x;
                    continue;
                }
                std::uint32_t n = 0;
                while (x + n < width && before[i + n] != after[i + n])
                    ++n;
                ++out[countAt];
                put(&out, x);
                put(&out, y);
                put(&out, n);
                out.insert(out.end(), after.begin() + static_cast<long>(i), after.begin() + static_cast<long>(i + n));
                x += n;
            }
        before.swap(after);
    }
    std::FILE* f = std::fopen(argv[5], "wb");
    if (f == nullptr || std::fwrite(out.data(), 4, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[5]);
        return 1;
    }
    return 0;
}
