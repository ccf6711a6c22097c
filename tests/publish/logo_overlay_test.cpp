// Logo and logo text: address and extension rules, placement, text size estimates, the
// download (against an HTTP server on 127.0.0.1), decoding failures, the blend and the
// Chinese glyphs.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "publish/font_resolver.h"
#include "publish/logo_overlay.h"
#include "publish/text_coverage.h"
#include "support/temp_data_root.h"

// Sanitizer builds: fontconfig keeps its configuration caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;
using namespace Vortiq;

TEST(LogoRulesTest, RemoteAddresses) {
    const struct {
        const char* address;
        bool remote;
    } cases[] = {
        {"http://example.com/a.png", true}, {"https://example.com/a.png", true},
        {"HTTPS://EXAMPLE.COM/A.PNG", true}, {"Http://x", true},
        {"ftp://example.com/a.png", false}, {"/home/user/http://a.png", false},
        {"https:/missing-slash", false},    {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isRemoteLogoAddress(c.address), c.remote) << c.address;
}

// Accepts jpg, jpeg, png and gif in any case, judging only the final extension. A bare "jpg" with
// no dot is rejected.
TEST(LogoRulesTest, PictureExtensions) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"logo.jpg", true},  {"logo.JPEG", true}, {"logo.Png", true},   {"logo.gif", true},
        {"logo.bmp", false}, {"logo.jpg.txt", false}, {"jpg", false}, {"logo", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasLogoPictureExtension(c.path), c.accepted) << c.path;
}

TEST(LogoRulesTest, PlacementFromStoredCentres) {
    // Centres are stored in thousandths of a percent, so 50000 means the middle: 480 × 0.5 - 100/2
    // = 190. Results are clamped to [0, 480 - 100].
    EXPECT_EQ(positionFromCentre(480, 50000, 100), 190);
    EXPECT_EQ(positionFromCentre(480, 0, 100), 0);          // clamped at the left edge
    EXPECT_EQ(positionFromCentre(480, 100000, 100), 380);   // and at W - lw
    EXPECT_EQ(positionFromCentre(80, 50000, 100), 0);       // larger than the picture
    // A centre far beyond 100000 still clamps to 380.
    EXPECT_EQ(positionFromCentre(480, 2000000000, 100), 380);
    // The inverse: (190 + 100/2) / 480 is 50%, which is 50000.
    EXPECT_EQ(centreFromPosition(190, 100, 480), 50000);
    EXPECT_EQ(clampPosition(500, 100, 480), 380);
}

TEST(LogoRulesTest, TextSizeEstimates) {
    EXPECT_EQ(ansiByteCount("Logo"), 4);
    // Each Chinese character counts as two bytes and ASCII as one.
    EXPECT_EQ(ansiByteCount("商标"), 4);
    EXPECT_EQ(ansiByteCount("A商"), 3);
    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    settings.setInt("Logo", "FontSize", 24);
    const struct {
        const char* text;
        int32_t width, height;
    } cases[] = {{"Logo", 48, 24}, {"商标", 48, 24}, {"", 0, 0}};
    // With font size 24, the width is bytes × 24 / 2 (4 bytes give 48) and the height is the font
    // size. Empty text measures 0 x 0.
    for (const auto& c : cases) {
        settings.setString("Logo", "Text", c.text);
        LogoOverlay overlay(settings);
        // Height comes first, then width: 360 rows and 480 columns, matching the 480 x 360 picture
        // in the placement test.
        overlay.LoadLogoSettings(360, 480);
        EXPECT_EQ(overlay.textWidth(), c.width) << c.text;
        EXPECT_EQ(overlay.textHeight(), c.height) << c.text;
    }
}

TEST(LogoRulesTest, WindowsColourValues) {
    // The value is read as 0x00BBGGRR, with red in the lowest byte.
    EXPECT_EQ(colourFromWindowsValue(0x00336699), (Rgb8{0x99, 0x66, 0x33}));
}

RgbImage filled(int32_t width, int32_t height, Rgb8 colour) {
    RgbImage image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.at(x, y) = colour;
    return image;
}

class LogoOverlayTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root_;
    rotalux::Settings& settings_ = rotalux::Settings::instance();

    // Writes a solid PNG, 100 x 50 by default, and returns its path.
    std::string writeLogo(const std::string& name, Rgb8 colour, int32_t width = 100, int32_t height = 50) {
        const std::string path = root_.file(name);
        EXPECT_TRUE(rotalux::codecs::savePng(filled(width, height, colour), path));
        return path;
    }
};

TEST_F(LogoOverlayTest, LogoIsPlacedAndBlendedWithItsOpacity) {
    settings_.setString("Logo", "Address", writeLogo("logo.png", Rgb8{200, 100, 0}));
    settings_.setInt("Logo", "ImageCenterXPercent", 50000);
    settings_.setInt("Logo", "ImageCenterYPercent", 50000);
    settings_.setInt("Logo", "ImageAlpha", 30);
    LogoOverlay overlay(settings_);
    overlay.LoadLogoSettings(360, 480);
    ASSERT_TRUE(overlay.logoLoaded());
    // x = 480/2 - 100/2 = 190 and y = 360/2 - 50/2 = 155.
    EXPECT_EQ(overlay.logoX(), 190);
    EXPECT_EQ(overlay.logoY(), 155);

    RgbImage picture = filled(480, 360, Rgb8{10, 20, 30});
    overlay.StampFrame(picture);
    // trunc(0.3 x logo + 0.7 x picture) per channel.
    EXPECT_EQ(picture.at(190, 155), (Rgb8{67, 44, 21}));
    // (289, 204) is the logo's last pixel (190 + 99, 155 + 49); the pixels checked next lie just
    // outside it and stay untouched.
    EXPECT_EQ(picture.at(289, 204), (Rgb8{67, 44, 21}));
    EXPECT_EQ(picture.at(189, 155), (Rgb8{10, 20, 30}));
    EXPECT_EQ(picture.at(290, 204), (Rgb8{10, 20, 30}));
}

TEST_F(LogoOverlayTest, OpacityOutsideItsRangeDoesNotWrapPixels) {
    settings_.setString("Logo", "Address", writeLogo("logo.png", Rgb8{255, 255, 255}));
    // 250 lies beyond 100. The black picture must come out exactly the logo's white, not a wrapped
    // channel value.
    settings_.setInt("Logo", "ImageAlpha", 250);
    LogoOverlay overlay(settings_);
    overlay.LoadLogoSettings(100, 200);
    RgbImage picture = filled(200, 100, Rgb8{0, 0, 0});
    overlay.StampFrame(picture);
    EXPECT_EQ(picture.at(0, 0), (Rgb8{255, 255, 255}));
}

TEST_F(LogoOverlayTest, LocalFilesThatCannotBeUsed) {
    const std::string good = writeLogo("good.png", Rgb8{1, 2, 3});
    std::filesystem::copy_file(good, root_.file("logo.bmp"));
    std::filesystem::copy_file(good, root_.file("upper.JPEG"));
    // A .jpg whose bytes are no decodable picture.
    std::ofstream(root_.file("corrupt.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0garbage that is no picture";
    // A zero-byte file.
    std::ofstream(root_.file("empty.png"), std::ios::binary);
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {good, true},
        {root_.file("upper.JPEG"), true},  // the content decides the format, the name only the acceptance
        {root_.file("logo.bmp"), false},
        {root_.file("corrupt.jpg"), false},
        {root_.file("empty.png"), false},
        {root_.file("missing.png"), false},
    };
    for (const auto& c : cases) {
        LogoOverlay overlay(settings_);
        // Each file is tried both through LoadLogo directly and through the Address setting.
        EXPECT_EQ(overlay.LoadLogo(c.path), c.loads) << c.path;
        settings_.setString("Logo", "Address", c.path);
        overlay.LoadLogoSettings(100, 200);
        EXPECT_EQ(overlay.logoLoaded(), c.loads) << c.path;
    }
}

// A small HTTP server on 127.0.0.1: /logo.png, /missing (404), /moved (redirect to
// /logo.png), /slow (answers after 10 s), /garbage (a body that is no picture).
class LogoServer {
public:
    explicit LogoServer(const std::string& folder) {
        const std::string script = folder + "/server.py";
        std::ofstream(script) << R"(
import http.server, os, sys, time
folder = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def send(self, status, body=b'', headers=()):
        self.send_response(status)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == '/logo.png':
            self.send(200, open(os.path.join(folder, 'served.png'), 'rb').read())
        elif self.path == '/moved':
            self.send(302, headers=[('Location', '/logo.png')])
        elif self.path == '/slow':
            time.sleep(10)
            self.send(200, b'late')
        elif self.path == '/garbage':
            self.send(200, b'this is not a picture')
        else:
            self.send(404, b'not found')
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(os.getpid(), server.server_address[1], flush=True)
server.serve_forever()
)";
        // exec makes the shell become python, so the printed pid is the server's own and can be
        // killed. The first line read carries the pid and the port.
        pipe_.reset(popen(("exec python3 '" + script + "' '" + folder + "'").c_str(), "r"));
        // If the server never prints both numbers, the port stays 0 and running() reports false.
        if (pipe_ && std::fscanf(pipe_.get(), "%d %d", &pid_, &port_) != 2) port_ = 0;
    }
    ~LogoServer() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool running() const { return port_ > 0; }

private:
    // pclose is the deleter, so the pipe is closed when the object is destroyed.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe_{nullptr, pclose};
    int pid_ = 0;
    int port_ = 0;
};

TEST_F(LogoOverlayTest, DownloadedLogos) {
    writeLogo("served.png", Rgb8{0, 128, 255}, 64, 32);
    LogoServer server(root_.path());
    ASSERT_TRUE(server.running());
    DownloadOptions quick;
    // 1.5 s total is far less than /slow's 10 s wait, so that download times out.
    quick.totalTimeoutMs = 1500;
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {"/logo.png", true}, {"/moved", true}, {"/missing", false}, {"/slow", false}, {"/garbage", false},
    };
    for (const auto& c : cases) {
        // A good cache file from an earlier download must not survive a failed one.
        LogoOverlay seed(settings_, quick);
        // Leaves a good cache file, so each failing case must remove it.
        ASSERT_TRUE(seed.LoadLogo(server.url("/logo.png")));

        LogoOverlay overlay(settings_, quick);
        EXPECT_EQ(overlay.LoadLogo(server.url(c.path)), c.loads) << c.path;
        const bool cached = std::filesystem::exists(settings_.logoCacheFile());
        if (c.loads) {
            EXPECT_EQ(overlay.logoLocalPath(), settings_.logoCacheFile());
            ASSERT_TRUE(overlay.PlaceLogo(200, 100));
            EXPECT_EQ(overlay.logoWidth(), 64);
        } else if (c.path != "/garbage") {
            EXPECT_FALSE(cached) << c.path;
        }
        // No temporary download file, named after the cache file with a suffix, may remain.
        for (const auto& entry : std::filesystem::directory_iterator(settings_.imagesFolder()))
            EXPECT_EQ(entry.path().filename().string().find("logo_cache.jpg."), std::string::npos)
                << "leftover temporary " << entry.path();
    }
    // Called directly, the download reports the status error and the status code itself.
    const DownloadResult missing = downloadToFile(server.url("/missing"), root_.file("x.png"), quick);
    EXPECT_EQ(missing.error, DownloadError::badStatus);
    EXPECT_EQ(missing.status, 404);
}

TEST_F(LogoOverlayTest, UnreachableServerIsAFailure) {
    DownloadOptions quick;
    quick.connectTimeoutMs = 1000;
    quick.totalTimeoutMs = 1500;
    LogoOverlay overlay(settings_, quick);
    // Nothing listens on port 1, so the connection fails and no cache file is made.
    EXPECT_FALSE(overlay.LoadLogo("http://127.0.0.1:1/logo.png"));
    EXPECT_FALSE(std::filesystem::exists(settings_.logoCacheFile()));
}

// Pixels of the mask that the glyphs cover at least half.
int inkedPixels(const rotalux::ByteImage& coverage) {
    int n = 0;
    for (int32_t y = 0; y < coverage.height; ++y)
        for (int32_t x = 0; x < coverage.width; ++x) n += coverage.at(x, y) >= 128 ? 1 : 0;
    return n;
}

TEST(LogoTextTest, ChineseTextIsDrawnWithGlyphsNotBoxes) {
    const std::string text = "中文商标";
    // Asks for the default family but with the text, so the chosen face must have glyphs for every
    // character.
    const FontFace face = resolveFontFace(std::string(kDefaultFontFamily), text);
    ASSERT_TRUE(face.found());
    EXPECT_TRUE(face.coversText) << face.file;

    // Each character drawn alone: real glyphs differ from one another, while a font
    // without them draws the same empty box four times.
    std::vector<int> ink;
    for (const char* character : {"中", "文", "商", "标"}) {
        rotalux::ByteImage coverage;
        ASSERT_TRUE(renderTextCoverage(character, face, {40, 40, 4, 32, 30}, coverage));
        ink.push_back(inkedPixels(coverage));
    }
    // With real glyphs, the stroke counts differ; an empty box would give four equal counts.
    EXPECT_GT(ink[2], ink[0] + 20);  // "商" has many more strokes than "中"
    for (int n : ink) EXPECT_GT(n, 40);
}

// A face made for Chinese names itself in Chinese or carries a Chinese region in its
// family name; the first face of a pan-CJK collection is the Japanese one and does neither.
bool isChineseFace(const FontFace& face) {
    // Reads the face's names straight from its file at its index.
    int count = 0;
    std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()), static_cast<unsigned>(face.index),
                        nullptr, &count),
        FcPatternDestroy);
    if (!pattern) return false;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILYLANG, i, &value) == FcResultMatch; ++i)
        if (std::string(reinterpret_cast<const char*>(value)).rfind("zh", 0) == 0) return true;
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const std::string family(reinterpret_cast<const char*>(value));
        for (const char* region : {" SC", " TC", " HK"})
            if (family.size() >= 3 && family.compare(family.size() - 3, 3, region) == 0) return true;
    }
    return false;
}

TEST(LogoTextTest, ChineseTextGetsAChineseFaceTheRendererDraws) {
    // The renderer draws a collection's first face whatever index it is given, so a
    // Chinese face deeper in a collection would come out with Japanese glyph forms.
    for (const char* text : {"中文商标", "骨直角", "标志 50% Logo"}) {
        const FontFace face = resolveFontFace(std::string(kDefaultFontFamily), text);
        ASSERT_TRUE(face.found()) << text;
        EXPECT_TRUE(face.coversText) << text << ": " << face.file;
        // A face deeper in a collection would be drawn as face 0 anyway, so the resolver must pick
        // index 0.
        EXPECT_EQ(face.index, 0) << text << ": " << face.file;
        EXPECT_TRUE(isChineseFace(face)) << text << ": " << face.family << " in " << face.file;
    }
}

TEST(LogoTextTest, TextIsBlendedWithItsColourAndOpacity) {
    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    settings.setString("Logo", "Text", "标志 50% Logo");
    settings.setInt("Logo", "FontSize", 36);
    // In the 0x00BBGGRR order, 0x000000FF is pure red.
    settings.setInt("Logo", "TextColor", 0x000000FF);  // red
    settings.setInt("Logo", "TextAlpha", 100);
    settings.setInt("Logo", "TextCenterXPercent", 50000);
    settings.setInt("Logo", "TextCenterYPercent", 50000);
    LogoOverlay overlay(settings);
    overlay.LoadLogoSettings(120, 400);
    ASSERT_TRUE(overlay.textError().empty()) << overlay.textError();
    RgbImage picture = filled(400, 120, Rgb8{255, 255, 255});
    overlay.StampFrame(picture);
    int red = 0, other = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            const Rgb8 p = picture.at(x, y);
            if (p == Rgb8{255, 0, 0}) ++red;
            else if (p != Rgb8{255, 255, 255} && (p.red != 255 || p.green != p.blue)) ++other;
        }
    // At full opacity, the glyph interiors must be exactly red.
    EXPECT_GT(red, 300);
    EXPECT_EQ(other, 0);  // only mixes of red and white
}

}  // namespace
