// Hostile inputs to the storage layer: files that claim to be pictures but are not, pictures
// declaring sizes far above what anyone imports, data files nested beyond the format, and
// output sizes from a damaged settings file. Each must be a quick, clear refusal.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/picture_codecs.h"
#include "storage/animation_serializer.h"
#include "storage/image_library_reader.h"
#include "storage/picture_writer.h"
#include "support/temp_data_root.h"

namespace {

using rotalux::test::TempDataRoot;
using rotalux::test::writeTextFile;

std::string le16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A 24-bit BMP whose header declares width x height, followed by `pixelBytes` bytes of data.
std::string bmp(uint32_t width, uint32_t height, size_t pixelBytes) {
    std::string file = "BM" + le32(54 + static_cast<uint32_t>(pixelBytes)) + le32(0) + le32(54);
    file += le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + le32(0) + le32(0) + le32(2835) +
            le32(2835) + le32(0) + le32(0);
    file += std::string(pixelBytes, '\x7f');
    return file;
}

// A GIF whose logical screen and image declare width x height, with a minimal image block.
std::string gif(uint16_t width, uint16_t height) {
    std::string file = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
    file += std::string("\x00\x00\x00\xff\xff\xff", 6);
    file += "," + le16(0) + le16(0) + le16(width) + le16(height) + std::string("\x00", 1);
    file += std::string("\x02\x02\x44\x01\x00;", 6);
    return file;
}

struct HostileFile {
    const char* name;
    std::string bytes;
    const char* reason;  // part of the message ("" when the library's own message is enough)
};

TEST(ImageLibraryLimits, RefusesWhatIsNotARasterPictureOrTooLarge) {
    TempDataRoot root;
    ASSERT_TRUE(writeTextFile(root.file("secret.jpg"), "not for publishing"));
    const std::vector<HostileFile> cases = {
        {"svg.png",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200000\" height=\"200000\"><rect width=\"1\" "
         "height=\"1\"/></svg>",
         "supported format"},
        {"linked.png",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image "
         "xlink:href=\"" + root.file("secret.jpg") + "\" width=\"10\" height=\"10\"/></svg>",
         "supported format"},
        {"script.png", "<?xml version=\"1.0\"?><image><read filename=\"" + root.file("secret.jpg") + "\"/></image>",
         "supported format"},
        {"text.bmp", "text:" + root.file("secret.jpg"), "supported format"},
        {"empty.bmp", "", "empty"},
        {"huge.bmp", bmp(200000, 200000, 12), "above the limits"},
        {"wide.bmp", bmp(40000, 1, 12), "above the limits"},
        {"huge.gif", gif(65535, 65535), ""},
    };
    for (const HostileFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file(c.name);
        ASSERT_TRUE(writeTextFile(path, c.bytes));
        rotalux::RgbImage picture;
        std::string error;
        EXPECT_FALSE(Vortiq::readWithImageLibrary(path, picture, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(picture.empty());
    }
}

TEST(ImageLibraryLimits, ReadsTheRasterFormatsUsersImport) {
    TempDataRoot root;
    const std::string small = root.file("small.bmp");
    ASSERT_TRUE(writeTextFile(small, bmp(2, 2, 16)));
    rotalux::RgbImage picture;
    std::string error;
    ASSERT_TRUE(Vortiq::readWithImageLibrary(small, picture, &error)) << error;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 2);
    const std::string small2 = root.file("small.gif");
    Magick::Image made(Magick::Geometry(3, 2), Magick::Color("red"));
    made.write(small2);
    ASSERT_TRUE(Vortiq::readWithImageLibrary(small2, picture, &error)) << error;
    EXPECT_EQ(picture.width, 3);
}

TEST(ImageLibraryLimits, RefusesAFifoWithoutBlocking) {
    TempDataRoot root;
    const std::string fifo = root.file("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    rotalux::RgbImage picture;
    std::string error;
    EXPECT_FALSE(Vortiq::readWithImageLibrary(fifo, picture, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(ImageLibraryLimits, FormatIsTakenFromTheFirstBytesOnly) {
    struct Case {
        std::string head;
        const char* format;
    };
    for (const Case& c : std::vector<Case>{{"BM....", "BMP"},
                                           {"GIF89a", "GIF"},
                                           {std::string("II*\0", 4), "TIFF"},
                                           {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WEBP"},
                                           {"P6\n2 2\n255\n", "PNM"},
                                           {"<svg", ""},
                                           {"%!PS-Adobe", ""},
                                           {"<?xml", ""},
                                           {"P7\n", ""}}) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(Vortiq::imageLibraryFormatOf(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()),
                  c.format);
    }
}

// A data file nested far deeper than the format is refused before the XML library's
// recursion can exhaust the stack; normal nesting, comments and quoted brackets still pass.
TEST(AnimationDataDepth, RefusesNestingBeyondTheFormat) {
    TempDataRoot root;
    std::string deep = "<?xml version=\"1.0\"?>\n<animation><keyFrames/><sequences>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    deep += "</sequences></animation>";
    Vortiq::Animation animation(Vortiq::KeyFrameFolders{root.file("src"), root.file("dest")});
    EXPECT_FALSE(Vortiq::AnimationSerializer::readAnimationDataFromText(deep, animation, root.path()));
    EXPECT_TRUE(animation.sequences().empty());

    const std::string normal =
        "<?xml version=\"1.0\"?>\n<!-- <<<< -->\n<animation><keyFrames><keyFrame sequence=\"0\" selected=\"true\" >"
        "</keyFrame><keyFrame sequence=\"0\" /></keyFrames><sequences><sequence name=\"a&gt;<b\" isRoot=\"true\" "
        "parentKeyFrame=\"\" triggerType=\"left\"><keyFrame index=\"0\" /></sequence></sequences></animation>";
    Vortiq::Animation loaded(Vortiq::KeyFrameFolders{root.file("src"), root.file("dest")});
    // The name holds a bare "<" inside quotes, which the library refuses; with it escaped the file loads.
    std::string escaped = normal;
    escaped.replace(escaped.find("a&gt;<b"), 7, "a&gt;&lt;b");
    EXPECT_TRUE(Vortiq::AnimationSerializer::readAnimationDataFromText(escaped, loaded, root.path()));
    ASSERT_NE(loaded.root(), nullptr);
    EXPECT_EQ(loaded.root()->keyFrames.size(), 2u);
}

// Output sizes outside what the codecs write are refused before any picture is read.
TEST(PictureWriterLimits, RefusesOutputSizesOutsideThePictureLimits) {
    TempDataRoot root;
    rotalux::RgbImage source(4, 4);
    ASSERT_TRUE(rotalux::codecs::saveJpeg(source, root.file("source.jpg")));
    struct Case {
        int32_t width, height;
    };
    for (Case c : {Case{0, 10}, Case{10, -1}, Case{40000, 10}, Case{20000, 20000}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string error;
        EXPECT_FALSE(Vortiq::writePictureJob({root.file("source.jpg"), {{root.file("out.jpg"), c.width, c.height, 90}}},
                                             &error));
        EXPECT_NE(error.find("outside the limits"), std::string::npos) << error;
        struct stat st {};
        EXPECT_NE(::stat(root.file("out.jpg").c_str(), &st), 0);
    }
}

}  // namespace
