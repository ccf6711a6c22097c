// The Flash folder form: the preview page's exact text and size, the data folder's files,
// the branch strip's layout and colours, the settings it records, the kept player, the
// refusal before writing, and opening the last preview.

#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "core/string_table.h"
#include "publish/flash_builder.h"
#include "publish/flash_player_launch.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;
using rotalux::test::readTextFile;

// Inserts '\r' before every '\n', so "a\nb" becomes "a\r\nb". The raw literal below has bare LF
// line ends, so the comparison expects the generated page to use CRLF.
std::string withCrLf(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

// The whole preview page for the folder name "20131207_2" with default values. Its 480px by 404px
// size and its parameter string match the first case of PreviewSizeAndParameters. In the
// attributes, '&' appears as "&amp;".
constexpr std::string_view kExpectedPage = R"(<html lang="en">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>Web 3D show</title>
<style>
body { margin: 0px; overflow:hidden }
</style>
<script type="text/javascript">
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = { publicPath: "ruffle/", autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", allowScriptAccess: true };
</script>
<script type="text/javascript" src="ruffle/ruffle.js"></script>
</head>
<body scroll="no">
<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" id="PreviewVir3OZodudi" width="480px" height="404px" codebase="http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=9,0,0,0">
	<param name="movie" value="PreviewVir3OZodudi.swf?target=20131207_2&amp;showFrameBorder=false&amp;locale=LocaleChinese" />
	<param name="quality" value="high" />
	<param name="bgcolor" value="#869ca7" />
	<param name="allowScriptAccess" value="always" />
	<param name="allowFullScreen" value="true" />
	<param name="FlashVars" value="target=20131207_2&amp;showFrameBorder=false&amp;locale=LocaleChinese" />
	<embed src="PreviewVir3OZodudi.swf?target=20131207_2&amp;showFrameBorder=false&amp;locale=LocaleChinese" quality="high" bgcolor="#869ca7" width="480px" height="404px" name="PreviewVir3OZodudi" align="middle" play="true" loop="false" allowScriptAccess="always" allowFullScreen="true" type="application/x-shockwave-flash" pluginspage="http://www.macromedia.com/go/getflashplayer"></embed>
</object>
</body>
</html>
)";

TEST(FlashFolderTest, PreviewPageWithTheDefaultSettings) {
    // The comparison is byte for byte, line ends included, so any change to the page template has
    // to be made here too.
    EXPECT_EQ(flashPreviewPageText({"20131207_2"}), withCrLf(kExpectedPage));
}

// Each case maps preview values to the expected outer size and query string. Across the cases, the
// first flag adds 10 to both width and height and drops showFrameBorder=false. The second flag
// adds 40 to the height. Height always gets a further 44: 360 + 44 = 404.
TEST(FlashFolderTest, PreviewSizeAndParameters) {
    struct Case {
        FlashPreviewValues values;
        int32_t width, height;
        std::string_view parameters;
    };
    const Case cases[] = {
        {{"show", 480, 360, false, false}, 480, 404, "target=show&showFrameBorder=false&locale=LocaleChinese"},
        {{"show", 480, 360, true, true}, 490, 454, "target=show&locale=LocaleChinese"},
        {{"show", 480, 360, false, true}, 480, 444, "target=show&showFrameBorder=false&locale=LocaleChinese"},
        {{"show", 640, 480, true, false, 40, "LocaleEnglish", 3000}, 650, 534,
         "target=show&locale=LocaleEnglish&autoRotateDelay=3000"},
        // A folder name cannot add or change a parameter.
        {{"a&b=c d#e%", 480, 360, true, false}, 490, 414, "target=a%26b%3Dc%20d%23e%25&locale=LocaleChinese"},
    };
    // The parameters are the failure message for the size checks, so a failing size names its
    // case.
    for (const Case& c : cases) {
        EXPECT_EQ(flashPreviewWidth(c.values), c.width) << c.parameters;
        EXPECT_EQ(flashPreviewHeight(c.values), c.height) << c.parameters;
        EXPECT_EQ(flashPreviewParameters(c.values), c.parameters);
    }
    // A folder name holding a quote and a script tag must not come out as live markup in the page.
    const std::string page = flashPreviewPageText({"\"><script>x</script>", 480, 360, true, false});
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
}

// Each picture index gets its own colour, so a decoded pixel shows which capture it came from. For
// example, index 0 is (0,180,240) and index 4 is (160,180,80).
rotalux::Rgb8 colourOf(int i) { return {static_cast<uint8_t>(40 * i), 180, static_cast<uint8_t>(240 - 40 * i)}; }

// A program folder holding only a preview player, and an animation of real pictures:
// root 0 selected, 1 selected, 2 unselected; branches as asked for, each of two key frames
// hanging on root 1; one snapshot.
struct FolderFixture : rotalux::test::StorageFixture {
    // The program folder, where the constructor places a stub preview player.
    std::string program = root.file("program");
    // Settings built over a separate data folder and the program folder, so the build reads and
    // records Flash values there.
    std::unique_ptr<rotalux::Settings> flash;
    // Root frames in creation order. Index 2 is the unselected one.
    std::vector<KeyFrame*> rootFrames;
    // One entry per branch, each holding that branch's two frames.
    std::vector<std::vector<KeyFrame*>> branches;
    // Counts pictures written so far. It names each file and picks its colour.
    int pictures = 0;

    // Pictures are numbered in call order: roots 0 to 2, then branch b gets 3+2b and 4+2b, then
    // the snapshot comes last. With one branch, the snapshot is picture 5.
    explicit FolderFixture(int branchCount) {
        rotalux::test::writeTextFile(rotalux::joinPath(program, "Flash/Preview/PreviewVir3OZodudi.swf"), "player");
        flash = std::make_unique<rotalux::Settings>(root.file("data"), program);
        flash->setInt("Flash", "ImageWidth", 64);
        flash->setInt("Flash", "ImageHeight", 48);
        Sequence& rootSequence = animation.createRootSequence();
        // The last argument is false only for i == 2, so the third root frame is unselected.
        for (int i = 0; i < 3; ++i) rootFrames.push_back(&addKeyFrame(rootSequence, picture(), i != 2));
        for (int b = 0; b < branchCount; ++b) {
            // Every branch hangs on root frame 1 and starts on a click.
            Sequence& branch = animation.createBranch(*rootFrames[1]);
            branch.triggerType = Sequence::kTriggerClick;
            branches.emplace_back();
            for (int k = 0; k < 2; ++k) branches.back().push_back(&addKeyFrame(branch, picture()));
        }
        addSnapshot(picture());
    }

    // Writes a new 80x60 JPEG filled with colourOf(index) and returns its path. The counter keeps
    // file names distinct.
    std::string picture() {
        const int i = pictures++;
        const std::string path = root.file("captured/" + std::to_string(i) + ".jpg");
        fs::create_directories(root.file("captured"));
        EXPECT_TRUE(rotalux::codecs::saveJpeg(rotalux::test::makeImage(80, 60, colourOf(i)), path));
        return path;
    }

    // Builds from every sequence and snapshot of the fixture's animation. Error text goes to error
    // only when one is passed.
    bool build(const std::string& output, std::string* error = nullptr) {
        return FlashBuilder(*flash).build(output, animation.sequences(), animation.snapshots(), error);
    }
};

// A file that fails to decode fails the test and yields an empty picture.
rotalux::RgbImage load(const std::string& path) {
    rotalux::RgbImage picture;
    EXPECT_TRUE(rotalux::codecs::loadPicture(path, picture).ok()) << path;
    return picture;
}

// JPEG is lossy, so each channel may drift by up to 14 from the colour that was written.
void expectColour(const rotalux::RgbImage& picture, int32_t x, int32_t y, rotalux::Rgb8 colour, const char* what) {
    const rotalux::Rgb8 pixel = picture.at(x, y);
    EXPECT_NEAR(pixel.red, colour.red, 14) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel.green, colour.green, 14) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel.blue, colour.blue, 14) << what << " at " << x << "," << y;
}

// One branch, so the export holds two selected roots, two branch frames and the snapshot.
// Unselected root 2 is left out.
TEST(FlashFolderTest, DataFolderPicturesPageAndRecordedSettings) {
    FolderFixture fixture(1);
    const std::string parent = fixture.root.file("web");
    const std::string output = rotalux::joinPath(parent, "20131207_2");
    ASSERT_TRUE(fixture.build(output));

    // Export list: root 0, root 1, branch 0, branch 1, snapshot (pictures 0, 1, 3, 4, 5).
    const int sources[] = {0, 1, 3, 4, 5};
    // Output pictures are numbered 0 to 4 in export order. sources maps each one back to the
    // captured file.
    for (int i = 0; i < 5; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        const rotalux::RgbImage small = load(rotalux::joinPath(output, "small/" + name));
        const rotalux::RgbImage big = load(rotalux::joinPath(output, "big/" + name));
        // Small pictures take the 64x48 size set in the fixture. Big ones are twice that.
        EXPECT_EQ(small.size(), (rotalux::ImageSize{64, 48}));
        EXPECT_EQ(big.size(), (rotalux::ImageSize{128, 96}));
        expectColour(small, 32, 24, colourOf(sources[i]), "small picture");
        // The "_origin" folder sits beside the output folder and holds byte-identical copies of
        // the captures.
        EXPECT_EQ(readTextFile(rotalux::joinPath(parent, "20131207_2_origin/" + name)),
                  readTextFile(fixture.root.file("captured/" + std::to_string(sources[i]) + ".jpg")));
    }
    EXPECT_EQ(load(rotalux::joinPath(output, "thumbnail.jpg")).size(), (rotalux::ImageSize{120, 90}));
    EXPECT_NE(readTextFile(rotalux::joinPath(output, "animationData.xml")).find("<sequences>"), std::string::npos);
    // Strip width is 5 + 45 per branch, so one branch gives 50. The height is 44.
    EXPECT_EQ(load(rotalux::joinPath(output, "subsequences_thumbnail.jpg")).size(), (rotalux::ImageSize{50, 44}));
    EXPECT_EQ(readTextFile(rotalux::joinPath(parent, "PreviewVir3OZodudi.swf")), "player");

    const std::string page = readTextFile(rotalux::joinPath(parent, "20131207_2.html"));
    EXPECT_NE(page.find("width=\"64px\" height=\"132px\""), std::string::npos) << "48 + 44 + the strip's 40";
    EXPECT_NE(page.find("PreviewVir3OZodudi.swf?target=20131207_2&amp;showFrameBorder=false"), std::string::npos);
    // The build records that branches exist, plus the output folder and the page path, for later
    // opening.
    EXPECT_EQ(fixture.flash->getInt("Flash", "HasSubsequence", -1), 1);
    EXPECT_EQ(fixture.flash->getString("Flash", "LastFlashDataDir"), output);
    EXPECT_EQ(fixture.flash->getString("Flash", "PreviewHtmlFullPath"), rotalux::joinPath(parent, "20131207_2.html"));
}

// No strip file is written, and the 40 for the strip drops out of the height: 48 + 44 = 92. A
// stale HasSubsequence is reset to 0.
TEST(FlashFolderTest, WithoutBranchesNoStripAndTheExistingPlayerIsKept) {
    FolderFixture fixture(0);
    const std::string parent = fixture.root.file("web");
    rotalux::test::writeTextFile(rotalux::joinPath(parent, "PreviewVir3OZodudi.swf"), "the site's own player");
    fixture.flash->setInt("Flash", "HasSubsequence", 1);  // left by an earlier save with branches
    // The trailing slash is still treated as the folder "show". The page goes beside it as
    // show.html.
    ASSERT_TRUE(fixture.build(rotalux::joinPath(parent, "show") + "/"));
    EXPECT_FALSE(fs::exists(rotalux::joinPath(parent, "show/subsequences_thumbnail.jpg")));
    EXPECT_EQ(fixture.flash->getInt("Flash", "HasSubsequence", -1), 0);
    EXPECT_NE(readTextFile(rotalux::joinPath(parent, "show.html")).find("height=\"92px\""), std::string::npos);
    EXPECT_EQ(readTextFile(rotalux::joinPath(parent, "PreviewVir3OZodudi.swf")), "the site's own player");
}

// The strip shows each branch's last frame, which is picture 4+2k, so its colour differs from the
// first frame's.
TEST(FlashFolderTest, BranchStripLayoutAndColours) {
    FolderFixture fixture(3);
    const std::string strip = fixture.root.file("strip.jpg");
    std::vector<KeyFrame*> frames;
    for (const auto& branch : fixture.branches) frames.push_back(branch.back());
    ASSERT_TRUE(FlashBuilder(*fixture.flash).writeBranchStrip(frames, strip));
    const rotalux::RgbImage picture = load(strip);
    ASSERT_EQ(picture.size(), (rotalux::ImageSize{140, 44})) << "5 + 3 x 45 by 40 + 2 x 2";
    const rotalux::Rgb8 background{228, 237, 248}, frame{200, 191, 231};
    expectColour(picture, 1, 20, background, "left margin");
    expectColour(picture, 137, 20, background, "right margin");
    expectColour(picture, 20, 0, background, "top margin");
    // The first thumbnail starts at 5 and the next at 50. x = 47 lies in the gap between them.
    expectColour(picture, 47, 20, background, "gap");
    // y = 2 and y = 41 sit on the frame drawn around each thumbnail. y = 22 is inside the picture.
    for (int k = 0; k < 3; ++k) {
        const int x0 = 5 + k * 45;
        expectColour(picture, x0 + 20, 22, colourOf(4 + 2 * k), "thumbnail");  // each branch's last picture
        expectColour(picture, x0 + 20, 2, frame, "top edge");
        expectColour(picture, x0 + 20, 41, frame, "bottom edge");
    }
    // An empty frame list counts as success and writes no file.
    EXPECT_TRUE(FlashBuilder(*fixture.flash).writeBranchStrip({}, fixture.root.file("none.jpg")));
    EXPECT_FALSE(fs::exists(fixture.root.file("none.jpg")));
}

// Without the player in the program folder, the build stops before writing. The error names the
// missing file.
TEST(FlashFolderTest, RefusedBeforeWritingWithoutAPreviewPlayer) {
    FolderFixture fixture(1);
    fs::remove(rotalux::joinPath(fixture.program, "Flash/Preview/PreviewVir3OZodudi.swf"));
    const std::string output = fixture.root.file("web/show");
    std::string error;
    EXPECT_FALSE(fixture.build(output, &error));
    EXPECT_NE(error.find("PreviewVir3OZodudi.swf"), std::string::npos);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(fixture.root.file("web/show.html")));
}

// recorder makes an opener that logs tag+path and reports success, so the test sees which opener
// got which path.
TEST(FlashFolderTest, OpenLastPreviewAndPlayAnimation) {
    rotalux::test::StorageFixture fixture;
    std::vector<std::string> opened;
    auto recorder = [&opened](std::string tag) {
        return [&opened, tag](const std::string& path, std::string*) {
            opened.push_back(tag + path);
            return true;
        };
    };
    FlashBuilder builder(fixture.settings);
    // With no recorded page path, openLastPreview returns message 219. A recorded path whose file
    // is gone gives 220.
    EXPECT_EQ(builder.openLastPreview(recorder("player:")), rotalux::loadString(219));
    fixture.settings.setString("Flash", "PreviewHtmlFullPath", fixture.root.file("gone/show.html"));
    EXPECT_EQ(builder.openLastPreview(recorder("player:")), rotalux::loadString(220));
    const std::string page = fixture.root.file("show.html");
    rotalux::test::writeTextFile(page, "<html></html>");
    fixture.settings.setString("Flash", "PreviewHtmlFullPath", page);
    // An existing page opens through the opener and yields an empty message.
    EXPECT_EQ(builder.openLastPreview(recorder("player:")), "");
    EXPECT_EQ(opened, std::vector<std::string>{"player:" + page});

    opened.clear();
    const PlayOpeners openers{recorder("player:"), recorder("desktop:")};
    // A Flash save with true opens the given file with the player. With false, the path is ignored
    // and the last preview page opens instead. GIF goes to the desktop opener.
    EXPECT_EQ(playAnimation(fixture.settings, SaveType::flash, true, "/x/show.swf", openers), "");
    EXPECT_EQ(playAnimation(fixture.settings, SaveType::flash, false, "/x/show", openers), "");
    EXPECT_EQ(playAnimation(fixture.settings, SaveType::gif, false, "/x/show.gif", openers), "");
    EXPECT_EQ(opened, (std::vector<std::string>{"player:/x/show.swf", "player:" + page, "desktop:/x/show.gif"}));
    // An opener that fails passes its error text back as the result.
    const PlayOpeners failing{[](const std::string&, std::string* error) {
                                  *error = "no player";
                                  return false;
                              },
                              recorder("desktop:")};
    EXPECT_EQ(playAnimation(fixture.settings, SaveType::flash, true, "/x/show.swf", failing), "no player");
}

}  // namespace
