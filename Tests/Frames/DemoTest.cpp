// Runs the demo as a user would. After a change to its picture, copy build/ContactSheet.png to Docs/Demo.png.

#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace ZV::Testing {
namespace {

struct Image
{
    explicit Image(const char* path)
    {
        int height = 0;
        if (uint8_t* pixels = stbi_load(path, &mWidth, &height, nullptr, 3)) {
            mSamples.assign(pixels, pixels + 3 * mWidth * height);
            stbi_image_free(pixels);
        }
    }

    int mWidth = 0;
    std::vector<uint8_t> mSamples;
};

class Demo : public testing::Test
{
protected:
    Demo() { std::filesystem::current_path(mFolder.Path()); }
    ~Demo() override { std::filesystem::current_path(mPreviousFolder); }

    /// Whether it succeeded. What it printed is then in mOutput.
    bool Run(const std::string& argument)
    {
        const std::string command = '"' + mProgram.string() + "\" " + argument + " >output 2>&1";
        const int status = std::system(command.c_str());
        std::getline(std::ifstream("output"), mOutput, '\0');
        return status == 0;
    }

    // Under Wine these paths lack their drive, and the temporary folder is on another.
    const std::filesystem::path mProgram = std::filesystem::absolute(DEMO_PROGRAM);
    const std::filesystem::path mPicture = std::filesystem::absolute(DEMO_PICTURE);
    const std::filesystem::path mPreviousFolder = std::filesystem::current_path();
    const TemporaryFolder mFolder;
    std::string mOutput;
};

TEST_F(Demo, MakesThePictureOfTheDocumentation)
{
    ASSERT_TRUE(Run("")) << mOutput;
    const Image made("ContactSheet.png"), documented(mPicture.string().c_str());
    ASSERT_FALSE(made.mSamples.empty());
    ASSERT_EQ(made.mSamples.size(), documented.mSamples.size());
    size_t differing = 0;
    for (size_t i = 0; i < made.mSamples.size(); ++i)
        differing += std::abs(made.mSamples[i] - documented.mSamples[i]) > 2;
    // In the blend modes that have a threshold, rounding can put a pixel on its other side.
    EXPECT_LE(differing, 100U);
}

TEST_F(Demo, ShowsTheUsersPictureTheRightWayUp)
{
    // As large as the first tile, which lies at (28, 112): orange above blue.
    constexpr int kWidth = 176, kHeight = 99;
    std::vector<std::array<uint8_t, 3>> pixels(kWidth * kHeight, {0, 50, 200});
    std::fill_n(pixels.begin(), kWidth * 50, std::array<uint8_t, 3>{250, 120, 0});
    ASSERT_TRUE(stbi_write_png("mine.png", kWidth, kHeight, 3, pixels.data(), 0));
    ASSERT_TRUE(Run("mine.png")) << mOutput;
    const Image made("ContactSheet.png");
    const auto redAt = [&](int x, int y) { return made.mSamples.at(3 * (y * made.mWidth + x)); };
    EXPECT_EQ(redAt(100, 130), 250);
    EXPECT_EQ(redAt(100, 190), 0);
}

TEST_F(Demo, AnswersAnUnreadableFileWithOneLine)
{
    std::ofstream("damaged.png") << "\x89PNG\r\n\x1a\n and no more";
    for (const std::string file : {"missing.png", "damaged.png", "."}) {
        EXPECT_FALSE(Run(file));
        EXPECT_TRUE(mOutput.starts_with("Demo: cannot read " + file + ": ")) << mOutput;
        EXPECT_EQ(std::ranges::count(mOutput, '\n'), 1) << mOutput;
    }
}

} // namespace
} // namespace ZV::Testing
