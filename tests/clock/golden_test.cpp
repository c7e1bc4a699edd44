// Whole pictures of the clock, pixel for pixel against PNG files kept in
// tests/clock/golden/: a reference that does not come from the drawing code
// of the same build, so a slip in that code shows. The panel's corner, whose
// values come from the machine, is masked. A failing case writes an image
// of the differences (differing pixels red over the expected picture,
// dimmed) into the build tree. After a deliberate change of the drawing,
//   CLOCK_GOLDEN_UPDATE=1 build/release/tests/clock_golden_tests
// writes the pictures anew; look at them before committing them.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "local_time.h"
#include "reference_frame.h"

namespace {

constexpr std::uint32_t kMask = 0x202040;  // where the panel is, in the stored pictures

struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> words;  // 0x00RRGGBB
};

bool read_png(const std::string& path, Picture* picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    picture->width = image.width;
    picture->height = image.height;
    picture->words.resize(std::size_t{image.width} * image.height);
    if (!png_image_finish_read(&image, nullptr, picture->words.data(), 0, nullptr))
        return false;
    for (std::uint32_t& w : picture->words)
        w &= 0x00FFFFFF;
    return true;
}

bool write_png(const std::string& path, const Picture& picture)
{
    std::vector<std::uint32_t> opaque(picture.words);
    for (std::uint32_t& w : opaque)
        w |= 0xFF000000;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

TEST(GoldenPictures, TheClockDrawsWhatWasLookedAtAndKept)
{
    const struct {
        const char* name;
        std::tm time;
        int countdown;
        std::uint32_t width, height;
    } table[] = {
        {"800x600-1008-c60", local_time(2026, 12, 22, 10, 8, 30), 60, 800, 600},
        {"800x600-0345-c42", local_time(2026, 1, 5, 3, 45, 59), 42, 800, 600},
        {"800x600-0000-c1", local_time(2024, 2, 29, 0, 0, 0), 1, 800, 600},
        {"800x600-2359-c0", local_time(1999, 12, 31, 23, 59, 59), 0, 800, 600},
        {"1280x1024-1830-c30", local_time(2026, 6, 30, 18, 30, 7), 30, 1280, 1024},
    };
    const bool update = std::getenv("CLOCK_GOLDEN_UPDATE") != nullptr;
    std::filesystem::create_directories(GOLDEN_DIFF_DIR);
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Picture drawn{row.width, row.height, std::vector<std::uint32_t>(std::size_t{row.width} * row.height)};
        const CanvasWindow all{0, 0, row.width, row.height};
        draw_frame(Canvas(drawn.words.data(), all), frame_content(&row.time, row.countdown, Panel{}),
                   canvas_screen(row.width, row.height));
        for (std::uint32_t y = 0; y < row.height; ++y)
            for (std::uint32_t x = 0; x < row.width; ++x)
                if (in_panel(x, y))
                    drawn.words[std::size_t{y} * row.width + x] = kMask;

        const std::string golden = std::string(GOLDEN_DIR) + "/" + row.name + ".png";
        if (update) {
            ASSERT_TRUE(write_png(golden, drawn)) << golden;
            std::printf("wrote %s\n", golden.c_str());
            continue;
        }
        Picture expected;
        ASSERT_TRUE(read_png(golden, &expected)) << "cannot read " << golden;
        ASSERT_EQ(expected.width, row.width);
        ASSERT_EQ(expected.height, row.height);
        Picture diff = expected;
        long wrong = 0;
        for (std::size_t i = 0; i < diff.words.size(); ++i) {
            if (drawn.words[i] != expected.words[i]) {
                ++wrong;
                diff.words[i] = 0xFF0000;
            } else {
                diff.words[i] = diff.words[i] >> 2 & 0x3F3F3F;
            }
        }
        const std::string diffPath = std::string(GOLDEN_DIFF_DIR) + "/" + row.name + ".png";
        if (wrong > 0)
            write_png(diffPath, diff);
        EXPECT_EQ(wrong, 0) << "pixels differ from " << golden << "; the differences: " << diffPath;
    }
}

}  // namespace
