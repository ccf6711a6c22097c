/*
 * Feeds loadPicture files that are missing, not pictures, damaged or declaring oversized sides,
 * and checks the LoadError each gets. A failure must also carry a message and leave the target
 * image untouched, and loadPictureFromMemory must classify the same bytes alike. Each FailureCase
 * builds its file through a prepare function, mostly via writing(), from a JPEG or PNG of a noisy
 * picture saved fresh by savedBytes. Further tests tighten the load limits and make saves fail,
 * checking that no stray file remains and that an existing file survives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "codec_fixtures.h"
#include "codecs/picture_codecs.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using codecs::LoadError;
using test::Bytes;

// A detailed picture, so that cutting its file loses real picture data.
RgbImage detailed() {
    RgbImage image = test::makeImage(96, 64, {120, 130, 140});
    test::addNoise(image, 17, 100);
    return image;
}

Bytes savedBytes(const test::TempDataRoot& root, bool png) {
    const std::string path = root.file(png ? "source.png" : "source.jpg");
    EXPECT_TRUE(png ? codecs::savePng(detailed(), path) : codecs::saveJpeg(detailed(), path));
    return test::readBytes(path);
}

Bytes cutInHalf(Bytes bytes) {
    // Keeping the first half keeps the signature and header, so the file is recognised but its
    // picture data runs out; 5000 bytes become 2500.
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// Overwrites 64 bytes from the offset with a fixed pattern. (Scrambled JPEG entropy data
// mostly decodes as valid codes, so a JPEG is damaged in its markers instead.)
Bytes scrambled(Bytes bytes, size_t from) {
    // Needs at least from + 64 bytes. At offset 3 the JPEG keeps its start marker and the next
    // 0xFF, but that marker's code and the 63 bytes after it are overwritten.
    for (size_t i = from; i < from + 64; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

Bytes jpegDeclaring(const test::TempDataRoot& root, uint16_t width, uint16_t height) {
    Bytes bytes = savedBytes(root, false);
    EXPECT_TRUE(test::setJpegSize(bytes, width, height));
    return bytes;
}

Bytes pngDeclaring(const test::TempDataRoot& root, uint32_t width, uint32_t height) {
    Bytes bytes = savedBytes(root, true);
    test::setPngSize(bytes, width, height);
    return bytes;
}

struct FailureCase {
    std::string name;
    // Writes the file to load at the path; a missing file when it returns false.
    std::function<bool(const test::TempDataRoot&, const std::string&)> prepare;
    LoadError expected;
};

auto writing(std::function<Bytes(const test::TempDataRoot&)> content) {
    // Captures the producer by value, so the lambda stays valid after writing() returns; true
    // reports that a file now exists.
    return [content](const test::TempDataRoot& root, const std::string& path) {
        test::writeBytes(path, content(root));
        return true;
    };
}

std::vector<FailureCase> failureCases() {
    // A missing file or a folder cannot be read; empty or foreign bytes are not a picture; a known
    // signature with broken contents is damaged; a header declaring too many pixels is too large.
    return {
        {"MissingFile", [](const auto&, const auto&) { return false; }, LoadError::cannotRead},
        {"Folder", [](const auto&, const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; },
         LoadError::cannotRead},
        {"EmptyFile", writing([](const auto&) { return Bytes{}; }), LoadError::notAPicture},
        {"TextFile", writing([](const auto&) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }), LoadError::notAPicture},
        {"JpegSignatureOnly", writing([](const auto&) { return Bytes{0xFF, 0xD8, 0xFF}; }), LoadError::damaged},
        {"TruncatedJpeg", writing([](const auto& root) { return cutInHalf(savedBytes(root, false)); }),
         LoadError::damaged},
        {"TruncatedPng", writing([](const auto& root) { return cutInHalf(savedBytes(root, true)); }),
         LoadError::damaged},
        {"CorruptJpeg", writing([](const auto& root) { return scrambled(savedBytes(root, false), 3); }),
         LoadError::damaged},
        {"CorruptPng", writing([](const auto& root) { Bytes png = savedBytes(root, true);
             // For a picture of this size, a third of the way in lies past the signature and
             // header, so the damage falls in the image data.
             return scrambled(png, png.size() / 3); }),
         LoadError::damaged},
        // Refused from the header alone: an attempt to allocate the pixels would report
        // outOfMemory or succeed instead.
        {"PngDeclaring100000x100000", writing([](const auto& root) { return pngDeclaring(root, 100000, 100000); }),
         LoadError::tooLarge},
        {"PngWiderThanTheSideLimit", writing([](const auto& root) { return pngDeclaring(root, 40000, 2); }),
         LoadError::tooLarge},
        {"JpegDeclaring60000x60000", writing([](const auto& root) { return jpegDeclaring(root, 60000, 60000); }),
         LoadError::tooLarge},
        {"JpegOverThePixelLimit", writing([](const auto& root) { return jpegDeclaring(root, 20000, 20000); }),
         LoadError::tooLarge},
    };
}

class LoadFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    test::TempDataRoot root;
};

TEST_P(LoadFailure, IsReportedAndLeavesTheTargetAlone) {
    const FailureCase& c = GetParam();
    // The name ends in .jpg for the PNG cases too.
    const std::string path = root.file("input.jpg");
    // The result is not checked: for MissingFile nothing is created at the path.
    c.prepare(root, path);

    RgbImage out = test::makeImage(2, 2, {1, 2, 3});
    // The block pointer and the 2 x 2 size show whether a failed load replaced or resized the
    // target.
    const Rgb8* before = out.pixels;
    auto result = codecs::loadPicture(path, out);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.expected) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(out.pixels, before);
    EXPECT_EQ(out.size(), (ImageSize{2, 2}));

    // The memory entry point judges the same bytes alike.
    if (c.expected != LoadError::cannotRead) {
        Bytes bytes = test::readBytes(path);
        auto fromMemory = codecs::loadPictureFromMemory(bytes.data(), bytes.size(), out);
        EXPECT_EQ(fromMemory.error, c.expected) << fromMemory.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, LoadFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

TEST(LoadLimits, CallersMayAskForTighterLimits) {
    test::TempDataRoot root;
    Bytes bytes = savedBytes(root, true);  // 96 x 64
    RgbImage out;
    // Judged by these cases, the first value bounds a side and the second the pixel count: 96
    // exceeds 95, 96 x 64 = 6144 exceeds 6143, and exactly 96 and 6144 pass, so both limits are
    // inclusive.
    EXPECT_EQ(codecs::loadPictureFromMemory(bytes.data(), bytes.size(), out, {95, 1'000'000}).error,
              LoadError::tooLarge);
    EXPECT_EQ(codecs::loadPictureFromMemory(bytes.data(), bytes.size(), out, {1000, 96 * 64 - 1}).error,
              LoadError::tooLarge);
    EXPECT_TRUE(codecs::loadPictureFromMemory(bytes.data(), bytes.size(), out, {96, 96 * 64}));
}

class SaveFailure : public ::testing::Test {
protected:
    test::TempDataRoot root;
    RgbImage picture = test::makeImage(8, 8, {10, 200, 30});
};

TEST_F(SaveFailure, MissingFolderIsReportedAndNothingIsCreated) {
    for (bool png : {false, true}) {
        const std::string path = root.file(png ? "missing/frame.png" : "missing/frame.jpg");
        std::string error;
        EXPECT_FALSE(png ? codecs::savePng(picture, path, &error) : codecs::saveJpeg(picture, path, 90, &error));
        // The error must name the path, and nothing, not even the subfolder, may appear under the
        // root.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(test::folderEntries(root.path()).empty());
    }
}

TEST_F(SaveFailure, AFailedRenameLeavesNoTemporaryFileBehind) {
    // A folder at the target path lets the picture be written but not put in place.
    const std::string path = root.file("taken");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    for (bool png : {false, true}) {
        std::string error;
        EXPECT_FALSE(png ? codecs::savePng(picture, path, &error) : codecs::saveJpeg(picture, path, 90, &error));
        EXPECT_FALSE(error.empty());
        // Only the folder may remain, and it stays empty, so nothing written along the way is left
        // behind.
        EXPECT_EQ(test::folderEntries(root.path()), std::set<std::string>{"taken"});
        EXPECT_TRUE(test::folderEntries(path).empty());
    }
}

TEST_F(SaveFailure, AnEmptyPictureIsNotWrittenAndTheOldFileStays) {
    const std::string path = root.file("frame.jpg");
    ASSERT_TRUE(codecs::saveJpeg(picture, path));
    const Bytes before = test::readBytes(path);
    std::string error;
    // Both encoders must refuse an empty picture, leaving the earlier JPEG byte for byte as it was
    // with no other file beside it.
    EXPECT_FALSE(codecs::saveJpeg(RgbImage(), path, 90, &error));
    EXPECT_FALSE(codecs::savePng(RgbImage(), path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::readBytes(path), before);
    EXPECT_EQ(test::folderEntries(root.path()), std::set<std::string>{"frame.jpg"});
}

}  // namespace
}  // namespace rotalux
