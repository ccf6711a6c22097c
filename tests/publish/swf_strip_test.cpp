/*
 * Checks that stripping removes the embedded picture tags that no symbol-table entry links to,
 * using SWF movies built byte by byte here. Helpers encode tags with a short or long header and
 * wrap them in an uncompressed "FWS" file or a zlib-packed "CWS" file. unpack() turns a result
 * back into its body, so whole bodies can be compared. The cases cover which pictures go, when
 * removal is skipped but the file is still compressed, and which inputs are refused with the
 * output emptied. They also cover the in-place file form and, when the toolchain is installed, a
 * really compiled player.
 */
#include "publish/swf_strip.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Movies built tag by tag, the way the compiler lays them out.
struct Tag {
    // Tag code, shifted into the upper ten bits of the header's 16-bit word by tagBytes.
    uint16_t code;
    Bytes body;
};

// Writes the low 16 bits little-endian, low byte first; any higher bits are dropped, so callers
// pass values that fit.
void putU16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
// A little-endian 32-bit value written as two 16-bit halves, low half first.
void putU32(Bytes& out, uint32_t value) {
    putU16(out, value & 0xffff);
    putU16(out, value >> 16);
}

// Encodes one tag header plus its body. Bodies under 63 bytes get the short form, code << 6 |
// length in one word. Otherwise, or when longForm is set, the length field holds 0x3f and a 32-bit
// length follows. Example: a 4-byte body with code 69 gives 69 << 6 | 4 = 0x1144, written as 0x44
// 0x11. A 302-byte picture with code 21 gives 0x057f, then 302 as four bytes.
Bytes tagBytes(const Tag& tag, bool longForm = false) {
    Bytes out;
    if (tag.body.size() < 0x3f && !longForm) {
        putU16(out, static_cast<uint32_t>(tag.code << 6) | static_cast<uint32_t>(tag.body.size()));
    } else {
        putU16(out, static_cast<uint32_t>(tag.code << 6) | 0x3f);
        putU32(out, static_cast<uint32_t>(tag.body.size()));
    }
    out.insert(out.end(), tag.body.begin(), tag.body.end());
    return out;
}

// A picture tag: a 16-bit id, then `bytes` filler bytes computed from the id and the position, so
// two pictures of the same size still differ. The id is what a symbol-table entry refers to.
Tag picture(uint16_t code, uint16_t id, size_t bytes) {
    Tag tag{code, {}};
    putU16(tag.body, id);
    for (size_t i = 0; i < bytes; ++i) tag.body.push_back(static_cast<uint8_t>(id * 31 + i * 7));
    return tag;
}

// A tag 76 symbol table: a 16-bit entry count, then for each entry a 16-bit id and a
// zero-terminated name.
Tag symbols(const std::vector<std::pair<uint16_t, std::string>>& links) {
    Tag tag{76, {}};
    putU16(tag.body, static_cast<uint32_t>(links.size()));
    for (const auto& [id, name] : links) {
        putU16(tag.body, id);
        tag.body.insert(tag.body.end(), name.begin(), name.end());
        tag.body.push_back(0);
    }
    return tag;
}

// A 0 × 0 frame rectangle needs 5 bits (one byte), then frame rate and count.
const Bytes kMovieHeader = {0x00, 0x00, 0x1e, 0x01, 0x00};

// The uncompressed movie body: the fixed header, then each tag in order. It is both what movie()
// wraps and what a stripped result is expected to unpack to.
Bytes bodyOf(const std::vector<Tag>& tags) {
    Bytes body = kMovieHeader;
    for (const Tag& tag : tags) {
        const Bytes bytes = tagBytes(tag, tag.code == 21);  // pictures use the long form, as compiled
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

// Whole file: the signature, 'W', 'S', version 11, then a 32-bit length. The length counts the
// 8-byte file header plus the uncompressed body, even when the body is packed. Any signature other
// than 'F' gets a zlib-compressed body.
Bytes movie(const std::vector<Tag>& tags, char signature = 'F') {
    const Bytes body = bodyOf(tags);
    Bytes out = {static_cast<uint8_t>(signature), 'W', 'S', 11};
    putU32(out, static_cast<uint32_t>(8 + body.size()));
    if (signature == 'F') {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // compressBound gives the worst-case packed size; compress lowers size to the bytes it
    // actually wrote, and only those are appended.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(size);
    compress(packed.data(), &size, body.data(), static_cast<uLong>(body.size()));
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
}

// The uncompressed body of a "CWS" result, checked against its declared length.
Bytes unpack(const Bytes& swf) {
    EXPECT_EQ(swf.at(0), 'C');
    // The declared length, read little-endian from bytes 4 to 7; it includes the 8-byte header,
    // hence a body of declared - 8.
    const uint32_t declared = swf[4] | (swf[5] << 8) | (swf[6] << 16) | (static_cast<uint32_t>(swf[7]) << 24);
    Bytes body(declared - 8);
    uLongf size = static_cast<uLongf>(body.size());
    // Decompresses everything after the header; the size check makes a body shorter than declared
    // fail instead of passing with zero-filled bytes.
    EXPECT_EQ(uncompress(body.data(), &size, swf.data() + 8, static_cast<uLong>(swf.size() - 8)), Z_OK);
    EXPECT_EQ(size, body.size());
    return body;
}

// Tags that are neither pictures nor symbol tables; the tests expect each to come through
// unchanged and in its place.
const Tag kFileAttributes{69, {0x08, 0, 0, 0}};
const Tag kDoAbc{82, Bytes(40, 0xab)};
const Tag kShowFrame{1, {}};
const Tag kEnd{0, {}};

TEST(SwfStrip, DropsThePictureCopiesNoSymbolLinksAndKeepsEverythingElseInOrder) {
    // Both an uncompressed and a compressed input; either way, the result is checked as a
    // compressed file.
    for (char signature : {'F', 'C'}) {
        SCOPED_TRACE(signature);
        // Pictures 1 and 3 have no symbol-table entry and should be removed, while 2 and 4 are
        // linked; the entry with id 0 matches no picture.
        const std::vector<Tag> tags = {
            kFileAttributes, kDoAbc,
            picture(21, 1, 300), picture(21, 2, 300),  // a JPEG twice, the second linked
            picture(36, 3, 80), picture(36, 4, 80),    // a PNG twice, the second linked
            symbols({{2, "Image0"}, {4, "ImageLogo"}, {0, "com.pelmora.web3d.Vir3OZodudi"}}),
            kShowFrame, kEnd};
        Bytes out;
        const Vortiq::SwfStripResult result = Vortiq::stripUnusedSwfBitmaps(movie(tags, signature), out);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.removedPictures, 2);
        EXPECT_FALSE(result.removalSkipped);
        EXPECT_EQ(result.bytesAfter, static_cast<int64_t>(out.size()));
        // tags[3] and tags[5] are the linked pictures 2 and 4, and tags[6] is the symbol table;
        // everything else keeps its relative order.
        EXPECT_EQ(unpack(out), bodyOf({kFileAttributes, kDoAbc, tags[3], tags[5], tags[6], kShowFrame, kEnd}));
        EXPECT_EQ(out[3], 11) << "the movie's version stays";
    }
}

TEST(SwfStrip, TagsThatMayUsePicturesByIdKeepEveryPictureButStillCompress) {
    // Each case puts after the picture a tag that the stripper must treat as possibly using it.
    // Removal is then skipped altogether, even for a picture with no symbol link.
    const std::vector<Tag> cases[] = {
        {picture(21, 1, 100), Tag{2, {0x01, 0x00, 0x10}}, kEnd},        // a shape with a bitmap fill
        {picture(21, 1, 100), Tag{39, {0x05, 0x00, 0x01, 0x00}}, kEnd},  // a sprite
        {picture(21, 1, 100), Tag{1000, {0x01}}, kEnd},                  // a tag this reader does not know
    };
    for (const auto& tags : cases) {
        SCOPED_TRACE(tags[1].code);
        Bytes out;
        const Vortiq::SwfStripResult result = Vortiq::stripUnusedSwfBitmaps(movie(tags), out);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.removalSkipped);
        EXPECT_EQ(result.removedPictures, 0);
        // Skipping removal still yields a compressed file whose body equals the input body byte
        // for byte.
        EXPECT_EQ(unpack(out), bodyOf(tags));
    }
}

TEST(SwfStrip, DamagedOrForeignFilesAreRefused) {
    // A valid movie from which the LZMA and wrong-length cases are derived.
    Bytes good = movie({picture(21, 1, 100), symbols({{1, "A"}}), kEnd});
    // A picture tag that declares 1000 bytes and holds 10.
    Bytes truncatedTag = {'F', 'W', 'S', 11, 0, 0, 0, 0};
    truncatedTag.insert(truncatedTag.end(), kMovieHeader.begin(), kMovieHeader.end());
    putU16(truncatedTag, (21u << 6) | 0x3f);
    putU32(truncatedTag, 1000);
    truncatedTag.resize(truncatedTag.size() + 10, 0);
    // Sets the declared length to the real file size, 8 + 5 + 2 + 4 + 10 = 29, which fits in the
    // low byte, so only the tag overrun is wrong.
    truncatedTag[4] = static_cast<uint8_t>(truncatedTag.size());
    Bytes lzma = good;
    // Only the signature changes; the body after it stays uncompressed.
    lzma[0] = 'Z';
    Bytes wrongLength = good;
    // A declared length one more than the file holds.
    wrongLength[4] += 1;
    // A symbol table that claims two entries but holds one id and a name without its terminating
    // zero.
    Bytes brokenSymbols = movie({picture(21, 1, 100), Tag{76, {0x02, 0x00, 0x01, 0x00, 'A'}}, kEnd});
    Bytes brokenZlib = movie({picture(21, 1, 100), kEnd}, 'C');
    // Byte 10 lies inside the zlib stream, after its two-byte header; flipping it damages the
    // compressed data.
    brokenZlib[10] ^= 0xff;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"a picture, not a movie", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F'}},
        {"a tag running past the end", truncatedTag},
        {"LZMA compression", lzma},
        {"a length that is not the file's", wrongLength},
        {"a symbol table without its name's end", brokenSymbols},
        {"a damaged compressed body", brokenZlib},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-empty so the test shows that a refused input clears the output.
        Bytes out = {1, 2, 3};
        const Vortiq::SwfStripResult result = Vortiq::stripUnusedSwfBitmaps(c.bytes, out);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(out.empty());
    }
}

class SwfStripFile : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process id, removed first in case an earlier run left it behind.
        folder_ = fs::temp_directory_path() / ("rotalux-swf-strip-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static Bytes read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Writes the bytes, truncating any existing file.
    static void write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    fs::path folder_;
};

TEST_F(SwfStripFile, RewritesTheFileInPlaceAndLeavesADamagedOneAndNoTemporaryBehind) {
    const fs::path good = folder_ / "show.swf";
    // Picture 1 is unlinked and goes; picture 2 stays along with its symbol table.
    write(good, movie({picture(21, 1, 500), picture(21, 2, 500), symbols({{2, "Image0"}}), kEnd}));
    const Vortiq::SwfStripResult result = Vortiq::stripUnusedSwfBitmaps(good.string());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.removedPictures, 1);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(good)), result.bytesAfter);
    EXPECT_EQ(unpack(read(good)), bodyOf({picture(21, 2, 500), symbols({{2, "Image0"}}), kEnd}));

    const fs::path damaged = folder_ / "damaged.swf";
    // Declares 200 bytes but holds 9, so it is refused; the file must remain byte for byte as
    // written.
    const Bytes damagedBytes = {'F', 'W', 'S', 11, 200, 0, 0, 0, 0};
    write(damaged, damagedBytes);
    EXPECT_FALSE(Vortiq::stripUnusedSwfBitmaps(damaged.string()).ok);
    EXPECT_EQ(read(damaged), damagedBytes);

    // A missing path fails too and must not create a file.
    EXPECT_FALSE(Vortiq::stripUnusedSwfBitmaps((folder_ / "missing.swf").string()).ok);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
    // Only show.swf and damaged.swf remain: no temporary file was left, and none was created for
    // the missing path.
    EXPECT_EQ(files, 2);
}

// With the compiler installed (scripts/install-flash-toolchain.sh): a player of two pictures
// holds each picture twice, and stripped it is about the size of its pictures.
TEST_F(SwfStripFile, ACompiledPlayerShrinksToTheSizeOfItsPictures) {
    // Runs only if the program directory named in the environment holds the compiler, and the
    // tools directory holds one too. The tools directory comes from its own variable, or from a
    // cache folder under HOME. Otherwise the test is skipped, not failed.
    const char* programDir = std::getenv("ROTALUX_PROGRAM_DIR");
    const fs::path compiler = fs::path(programDir ? programDir : "") / "Flash/compiler/mxmlc/bin/mxmlc";
    const char* home = std::getenv("HOME");
    const char* toolsDir = std::getenv("ROTALUX_TOOLS_DIR");
    const fs::path tools = toolsDir ? fs::path(toolsDir) : fs::path(home ? home : "/") / ".cache/rotalux-tools";
    if (!programDir || !fs::exists(compiler) || !fs::exists(tools / "flash/bin/mxmlc"))
        GTEST_SKIP() << "the ActionScript compiler is not installed";

    const fs::path sources = folder_ / "src/p";
    fs::create_directories(sources);
    int64_t pictureBytes = 0;
    for (const char* colour : {"red", "blue"}) {
        const fs::path file = folder_ / (std::string(colour) + ".jpg");
        // Draws a 400 × 300 plasma JPEG with ImageMagick's convert; pictureBytes totals the sizes
        // of the two files.
        const std::string draw = "convert -size 400x300 plasma:" + std::string(colour) + " -quality 90 '" + file.string() + "'";
        ASSERT_EQ(std::system(draw.c_str()), 0);
        pictureBytes += static_cast<int64_t>(fs::file_size(file));
    }
    // An ActionScript class that embeds both JPEGs as classes and adds one instance of each, so
    // both pictures end up in the compiled movie.
    std::ofstream(sources / "Main.as") << "package p\n{\n\timport flash.display.Sprite;\n\timport flash.display.Bitmap;\n"
        "\tpublic class Main extends Sprite\n\t{\n\t\tpublic function Main()\n\t\t{\n"
        "\t\t\t[Embed(source=\"" << (folder_ / "red.jpg").string() << "\")]\n\t\t\tvar Image0:Class;\n"
        "\t\t\t[Embed(source=\"" << (folder_ / "blue.jpg").string() << "\")]\n\t\t\tvar Image1:Class;\n"
        "\t\t\taddChild(new Image0());\n\t\t\taddChild(new Image1());\n\t\t}\n\t}\n}\n";
    const fs::path output = folder_ / "out.swf";
    // Compiles from the temporary folder with stderr sent to compile.err, which must stay empty.
    const std::string command = "cd '" + folder_.string() + "' && '" + compiler.string() +
                                "' -compiler.source-path=./src src/p/Main.as -output '" + output.string() +
                                "' > /dev/null 2> compile.err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fs::file_size(folder_ / "compile.err"), 0u);
    const auto compiledBytes = static_cast<int64_t>(fs::file_size(output));
    EXPECT_GT(compiledBytes, 2 * pictureBytes);

    const Vortiq::SwfStripResult result = Vortiq::stripUnusedSwfBitmaps(output.string());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.removedPictures, 2);
    // The 4096 bytes of slack cover the code and other tags that remain after both unlinked copies
    // are dropped.
    EXPECT_LT(result.bytesAfter, pictureBytes + 4096);
}

}  // namespace
