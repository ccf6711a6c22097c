// The GIF output checked with an independent reader (the image library's identify tool)
// and by decoding the frames again.

#include <gtest/gtest.h>

#include <cmath>

#include <Magick++.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture/animation.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "publish/gif_builder.h"
#include "publish/gif_encoder.h"
#include "publish/logo_overlay.h"
#include "support/temp_data_root.h"

namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;
using namespace Vortiq;

// A still backdrop gradient with a block that moves one step per frame.
RgbImage movingBlockFrame(int index, int32_t width = 640, int32_t height = 480) {
    // Builds the backdrop in integer steps. Red is 180 + y*60/height, so 239 on the last row of
    // 480. Green is 190 + x*40/width, and blue stays 200. For 640x480 the red block is 80x150 with
    // its top at 150 and its left edge at 40 + 16*index; frame 9's block starts at x 184.
    RgbImage frame(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.at(x, y) = Rgb8{static_cast<uint8_t>(180 + y * 60 / height), static_cast<uint8_t>(190 + x * 40 / width),
                                  200};
    const int32_t left = width / 16 + index * width / 40, top = height * 5 / 16;
    for (int32_t y = top; y < top + height * 5 / 16; ++y)
        for (int32_t x = left; x < left + width / 8 && x < width; ++x) frame.at(x, y) = Rgb8{200, 40, 30};
    return frame;
}

// Runs the command through the shell and returns everything it writes to standard output. The
// result is empty if popen fails, and the exit status is never checked. The unique_ptr's pclose
// closes the pipe and waits for the command.
std::string runTool(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    return output;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loop count of the application extension that makes a GIF repeat, -1 when absent.
int loopCount(const std::vector<uint8_t>& gif) {
    const std::string tag = "NETSCAPE2.0";
    const auto at = std::search(gif.begin(), gif.end(), tag.begin(), tag.end());
    // The 16 bytes are the 11-byte tag, the sub-block length, the sub-block id and the two-byte
    // count. A shorter tail means the block is cut off.
    if (at == gif.end() || gif.end() - at < 16) return -1;
    const auto block = at + static_cast<ptrdiff_t>(tag.size());
    // The sub-block length must be 3 and its id 1. The count that follows is little-endian, and 0
    // means repeat forever.
    if (block[0] != 3 || block[1] != 1) return -1;
    return block[2] | (block[3] << 8);
}

std::vector<RgbImage> decodeFrames(const std::string& path) {
    std::vector<Magick::Image> layers, frames;
    Magick::readImages(&layers, path);
    // Coalescing turns each stored layer, which may cover only a changed region, into a full
    // canvas frame. The result can then be compared pixel by pixel with the source.
    Magick::coalesceImages(&frames, layers.begin(), layers.end());
    std::vector<RgbImage> out;
    for (Magick::Image& frame : frames) {
        RgbImage image(static_cast<int32_t>(frame.columns()), static_cast<int32_t>(frame.rows()));
        // Exports the frame as packed 8-bit RGB into the image's pixel buffer.
        frame.write(0, 0, frame.columns(), frame.rows(), "RGB", Magick::CharPixel, image.pixels);
        out.push_back(image);
    }
    return out;
}

// Peak signal-to-noise ratio over all three channels; both images must have the same size. For
// example, a mean squared error of 1 gives 10*log10(65025), about 48.1 dB.
double psnr(const RgbImage& a, const RgbImage& b) {
    double squared = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const Rgb8 p = a.at(x, y), q = b.at(x, y);
            squared += (p.red - q.red) * (p.red - q.red) + (p.green - q.green) * (p.green - q.green) +
                       (p.blue - q.blue) * (p.blue - q.blue);
        }
    const double mse = squared / (3.0 * a.width * a.height);
    // Identical images return 99 instead of dividing by zero inside the logarithm.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class GifBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = &rotalux::Settings::instance();
        // The animation is built from the key frame folders in the shared settings; the root
        // sequence must exist before record adds frames to it.
        animation_ = std::make_unique<Animation>(KeyFrameFolders::from(*settings_));
        root_ = &animation_->createRootSequence();
    }

    // count captured key frames, every one selected.
    void record(int count) {
        for (int i = 0; i < count; ++i) {
            auto keyFrame = animation_->makeKeyFrame(movingBlockFrame(i), root_);
            // Each picture is saved as a JPEG at quality 95 before its key frame is added, so the
            // builder can read it back from picturePath.
            ASSERT_TRUE(rotalux::codecs::saveJpeg(movingBlockFrame(i), keyFrame->picturePath, 95));
            keyFrame->selected = true;
            animation_->addKeyFrame(std::move(keyFrame));
        }
    }

    rotalux::test::TempDataRoot dataRoot_;
    rotalux::Settings* settings_ = nullptr;
    std::unique_ptr<Animation> animation_;
    Sequence* root_ = nullptr;
};

TEST_F(GifBuilderTest, ThirtyFramesOfTheConfiguredSizeAndDelayLoopForever) {
    record(30);
    // A delay of 200 appears below as 20 hundredths of a second, so the setting is in
    // milliseconds.
    settings_->setInt("GIF", "Delay", 200);
    const std::string path = dataRoot_.file("out.gif");
    const GifBuildResult result = buildGif(*settings_, *root_, path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.frameCount, 30);

    // One line per frame: canvas width and height, delay in hundredths.
    const std::string info = runTool("identify -format '%W %H %T\\n' '" + path + "' 2>/dev/null");
    std::string expected;
    // No size is set here, so 360x270 comes from the settings' defaults.
    for (int i = 0; i < 30; ++i) expected += "360 270 20\n";
    EXPECT_EQ(info, expected);
    // A count of 0 makes the GIF loop forever.
    EXPECT_EQ(loopCount(readBytes(path)), 0);
}

TEST_F(GifBuilderTest, DecodedFramesMatchTheResizedPicturesAndStillPixelsStayIdentical) {
    record(6);
    GifOptions options;
    options.outputPath = dataRoot_.file("out.gif");
    options.width = 320;
    options.height = 240;
    // Exactly half the 640x480 source, so the expected frame below takes every second pixel of
    // each row and column. The 30 dB bound leaves room for resampling and palette error.
    ASSERT_TRUE(publishGif(options, gifFrames(*root_)).ok);

    const std::vector<RgbImage> decoded = decodeFrames(options.outputPath);
    ASSERT_EQ(decoded.size(), 6u);
    for (size_t i = 0; i < decoded.size(); ++i) {
        RgbImage expected(320, 240);
        // Frame i's block spans source x 40+16i to 120+16i, ending at 200 for i = 5, which is 100
        // at half size. Columns 250 onward are therefore pure backdrop in every frame.
        const RgbImage big = movingBlockFrame(static_cast<int>(i));
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) expected.at(x, y) = big.at(x * 2, y * 2);
        EXPECT_GT(psnr(decoded[i], expected), 30.0) << "frame " << i;
    }
    // The right-hand part of the backdrop never changes in the source: no shimmer.
    for (size_t i = 1; i < decoded.size(); ++i)
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 250; x < 320; ++x)
                ASSERT_EQ(decoded[i].at(x, y), decoded[i - 1].at(x, y)) << "frame " << i << " at " << x << "," << y;
}

TEST_F(GifBuilderTest, OnlySelectedLiveRootFramesArePlayedInOrder) {
    record(5);
    // The picks cover each way a root frame can drop out: unselected, deleted, or added to a
    // branch. The branch frame is never added to the root.
    root_->keyFrames[1]->selected = false;
    root_->keyFrames[3]->deleted = true;
    Sequence& branch = animation_->createBranch(*root_->keyFrames[2]);
    animation_->addKeyFrame(animation_->makeKeyFrame(movingBlockFrame(9), &branch));
    const std::vector<KeyFrame*> frames = gifFrames(*root_);
    // Only selected, undeleted root frames remain, in root order: 0, 2 and 4.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], root_->keyFrames[0]);
    EXPECT_EQ(frames[1], root_->keyFrames[2]);
    EXPECT_EQ(frames[2], root_->keyFrames[4]);
}

TEST_F(GifBuilderTest, AnUnreadablePictureFailsAndLeavesTheEarlierFile) {
    record(3);
    const std::string path = dataRoot_.file("out.gif");
    // The first build succeeds, so a good earlier output exists for the failed rebuild to leave in
    // place.
    ASSERT_TRUE(buildGif(*settings_, *root_, path).ok);
    const std::vector<uint8_t> before = readBytes(path);
    {
        std::ofstream corrupt(root_->keyFrames[1]->picturePath, std::ios::binary | std::ios::trunc);
        // JPEG start bytes followed by text, so the file looks like a JPEG but cannot be decoded.
        corrupt << "\xFF\xD8\xFF\xE0 not really a JPEG";
    }
    const GifBuildResult result = buildGif(*settings_, *root_, path);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(root_->keyFrames[1]->picturePath), std::string::npos) << result.error;
    // The earlier file must stay byte-identical, and no temporary named out.gif.* may be left in
    // the folder.
    EXPECT_EQ(readBytes(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot_.path()))
        EXPECT_EQ(entry.path().filename().string().find("out.gif."), std::string::npos) << "leftover temporary";
}

TEST_F(GifBuilderTest, NoFramesIsAFailureNotAnEmptyFile) {
    GifOptions options;
    options.outputPath = dataRoot_.file("out.gif");
    // An empty frame list fails without creating the output file.
    EXPECT_FALSE(publishGif(options, std::vector<KeyFrame*>{}).ok);
    EXPECT_FALSE(std::filesystem::exists(options.outputPath));
}

TEST_F(GifBuilderTest, TheLogoIsStampedOnEveryFrame) {
    record(3);
    // A solid blue 40x30 logo, so any pixel inside it is easy to tell from the red-and-blue-grey
    // frames.
    RgbImage logo(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) logo.at(x, y) = Rgb8{0, 0, 255};
    const std::string logoPath = dataRoot_.file("logo.png");
    ASSERT_TRUE(rotalux::codecs::savePng(logo, logoPath));
    settings_->setString("Logo", "Address", logoPath);
    settings_->setInt("Logo", "ImageCenterXPercent", 10000);
    settings_->setInt("Logo", "ImageCenterYPercent", 10000);
    const std::string path = dataRoot_.file("out.gif");
    ASSERT_TRUE(buildGif(*settings_, *root_, path).ok);
    // Logo at lx = trunc(360 x 0.1 - 20 + 0.5) = 16, ly = trunc(270 x 0.1 - 15 + 0.5) = 12.
    for (const RgbImage& frame : decodeFrames(path)) {
        // The point (36, 27) is the logo's centre. It maps to about (64, 48) in the 640x480
        // source, above every block, so only the logo can make it blue.
        const Rgb8 inside = frame.at(16 + 20, 12 + 15);
        EXPECT_LT(inside.red, 30);
        EXPECT_GT(inside.blue, 220);
        // The point (100, 100) maps to about (178, 178) in the source. That is right of every
        // block here (frame 2's block ends at 152), so it is backdrop with red at least 180.
        EXPECT_GT(frame.at(100, 100).red, 150);  // the backdrop
    }
}

TEST(GifEncoderTest, FramesOfDifferentSizesAreRefused) {
    // Same width but heights 48 and 40; encoding with default settings must refuse them.
    std::vector<RgbImage> frames{movingBlockFrame(0, 64, 48), movingBlockFrame(1, 64, 40)};
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(encodeAnimatedGif(frames, {}, bytes).ok);
}

// Each frame's moving block is a smooth ramp of a colour no other frame has: a palette
// shared by all frames would have to split its entries between them.
TEST(GifEncoderTest, EveryFrameKeepsTheColoursOfWhatMoved) {
    constexpr int kCount = 8;
    constexpr int32_t kWidth = 160, kHeight = 120;
    std::vector<RgbImage> frames;
    for (int i = 0; i < kCount; ++i) {
        RgbImage frame = movingBlockFrame(i, kWidth, kHeight);
        const int32_t left = kWidth / 16 + i * kWidth / 40, top = kHeight * 5 / 16;
        for (int32_t y = top; y < top + kHeight * 5 / 16; ++y)
            for (int32_t x = left; x < left + kWidth / 8; ++x) {
                // Half the horizontal fraction plus half the vertical fraction of the block,
                // scaled to 0 to about 254. At 160x120 the block is 20x37; 10 pixels right of its
                // left edge on its top row gives 10*255/20/2 = 63.
                const int ramp = (x - left) * 255 / (kWidth / 8) / 2 + (y - top) * 255 / (kHeight * 5 / 16) / 2;
                // Odd frames vary red and even frames vary green. The other channels use i*30, so
                // no two frames share the block's colours.
                frame.at(x, y) = i % 2 ? Rgb8{static_cast<uint8_t>(ramp), static_cast<uint8_t>(i * 30), 60}
                                       : Rgb8{40, static_cast<uint8_t>(ramp), static_cast<uint8_t>(i * 30)};
            }
        frames.push_back(std::move(frame));
    }
    rotalux::test::TempDataRoot root;
    const std::string path = root.file("ramps.gif");
    ASSERT_TRUE(writeAnimatedGif(frames, {}, path).ok);
    const std::vector<RgbImage> decoded = decodeFrames(path);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const int32_t left = kWidth / 16 + i * kWidth / 40, top = kHeight * 5 / 16;
        double squared = 0;
        int count = 0;
        for (int32_t y = top; y < top + kHeight * 5 / 16; ++y)
            for (int32_t x = left; x < left + kWidth / 8; ++x, count += 3) {
                const Rgb8 a = decoded[i].at(x, y), b = frames[i].at(x, y);
                squared += (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
                           (a.blue - b.blue) * (a.blue - b.blue);
            }
        // One palette for all frames reaches 43.8 to 44.9 dB here; a palette per frame 45.4.
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * count / std::max(squared, 1.0)), i == 0 ? 44.0 : 45.0)
            << "frame " << i;
    }
}

TEST(GifEncoderTest, AnUnchangedFrameKeepsItsDelay) {
    // The second frame repeats the first exactly; only the third frame differs.
    std::vector<RgbImage> frames{movingBlockFrame(0, 64, 48), movingBlockFrame(0, 64, 48), movingBlockFrame(1, 64, 48)};
    rotalux::test::TempDataRoot root;
    const std::string path = root.file("same.gif");
    GifEncoding encoding;
    encoding.delayHundredths = 7;
    ASSERT_TRUE(writeAnimatedGif(frames, encoding, path).ok);
    // All three frames must keep the 7-hundredth delay, so the repeated frame is neither dropped
    // nor merged into its neighbour.
    EXPECT_EQ(runTool("identify -format '%W %H %T\\n' '" + path + "' 2>/dev/null"), "64 48 7\n64 48 7\n64 48 7\n");
    const std::vector<RgbImage> decoded = decodeFrames(path);
    ASSERT_EQ(decoded.size(), 3u);
    // psnr returns 99 only for a zero error, so the two decoded frames must match exactly.
    EXPECT_EQ(psnr(decoded[0], decoded[1]), 99);
}

}  // namespace
