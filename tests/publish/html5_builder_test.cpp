// The HTML5 output: the page's exact text, the folders and pictures beside it, escaping of
// a hostile page name, and failures that leave no page behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/html5_builder.h"
#include "publish/save_dispatch.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

// Picture i gets red 40 + 50i and blue 220 - 50i, with green always 200; for example, i = 2 gives
// {140, 200, 120}. Neighbouring indexes differ by 50 in red and blue, so expectPicture can tell
// them apart within its tolerance of 8.
rotalux::Rgb8 colourOf(int i) { return {static_cast<uint8_t>(40 + 50 * i), 200, static_cast<uint8_t>(220 - 50 * i)}; }

// Root: 0 selected, 1 unselected, 2 and 3 selected; one snapshot. Only root 0, 2 and 3 are
// published, as pictures 0, 1 and 2.
struct Html5Fixture : rotalux::test::StorageFixture {
    // Pointers to the root frames in creation order, so a test can branch from, deselect or delete
    // a chosen root frame.
    std::vector<KeyFrame*> rootFrames;

    Html5Fixture() {
        Sequence& root = animation.createRootSequence();
        // The selection flag is false only for i == 1, so the published pictures 0, 1 and 2 come
        // from root frames 0, 2 and 3.
        for (int i = 0; i < 4; ++i) rootFrames.push_back(&addKeyFrame(root, picture("root", i), i != 1));
        // The snapshot has colour index 5, which no root or branch frame in these tests uses, so a
        // snapshot that was wrongly published would match no expected picture.
        addSnapshot(picture("snapshot", 5));
        settings.setInt("HTML5", "ImageWidth", 64);
        settings.setInt("HTML5", "ImageHeight", 48);
        // With a scale of 3, the big pictures are 192 x 144, the global_src_image_width and height
        // in kExpectedPage.
        settings.setInt("HTML5", "EnlargeScale", 3);
        // The '&' in this address appears as &amp; in the author meta tag of kExpectedPage.
        settings.setString("App", "HomeAddress", "https://example.test/?a=1&b=2");
    }

    // The branch's frames take colours firstColour, firstColour + 1 and so on. The branch is
    // returned so that the caller can rename it, delete it or change its frames.
    Sequence& addBranch(KeyFrame& parent, int firstColour, int frames) {
        Sequence& branch = animation.createBranch(parent);
        for (int i = 0; i < frames; ++i) addKeyFrame(branch, picture("branch", firstColour + i));
        return branch;
    }

    std::string picture(const std::string& kind, int i) {
        // An 80 x 60 source of a single colour, so that both the downscale to 64 x 48 and the
        // upscale to 192 x 144 keep the centre colour checkable.
        std::string path = this->root.file("captured/" + kind + std::to_string(i) + ".jpg");
        fs::create_directories(this->root.file("captured"));
        EXPECT_TRUE(rotalux::codecs::saveJpeg(rotalux::test::makeImage(80, 60, colourOf(i)), path));
        return path;
    }

    // Runs a fresh builder over the fixture's own settings, sequences and snapshots. Tests that
    // also read frameCount or branchCount build their own Html5Builder instead.
    bool build(const std::string& page, std::string* error = nullptr) {
        return Html5Builder(settings).build(page, animation.sequences(), animation.snapshots(), error);
    }
};

// Puts a '\r' before every '\n', because the page on disk is compared with CRLF line ends.
// Expected texts must therefore be written with bare '\n' only, or they would come out with
// "\r\r\n".
std::string withCrLf(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

// The page for 64 x 48 pictures enlarged 3 times, pictures 0 to 2, in "20131207_1_files".
constexpr std::string_view kExpectedPage = R"page(<html>
<head>
	<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
	<!--[if IE]><script type="text/javascript" src="common/scripts/excanvas.js"></script><![endif]-->
	<title>720度全景展示(HTML5实现)</title>
	<meta name="author" content="https://example.test/?a=1&amp;b=2" />
	<script type="text/javascript" src="common/scripts/commons.js" charset="utf-8"></script>
	<script type="text/javascript" src="common/scripts/vr.js" charset="utf-8"></script>
	<link rel="preload" as="image" href="20131207_1_files/small/0.jpg" />
	<link rel="icon" href="data:," />
	<script type="text/javascript">
		var global_clockwise = false;
		var global_auto_rotate = true;
		var global_zoom = 3;
		var global_lensRadius = 200;
		var global_image_width = 64;
		var global_image_height = 48;
		var global_src_image_width = 192;
		var global_src_image_height = 144;
		var global_auto_ratate_speed = 8;
		var global_toolbar_height = 40;
		var global_mode_auto_rotate = 1;
		var global_mode_manual_rotate = 2;
		var global_mode_magnify = 3;
		var _vr = null;
		function load() {
			document.getElementById("iframe_string").textContent = '<iframe src="' + location.href + '" width="64" height="88" scrolling="no" frameborder="0"></iframe>';
			var VRoptions = { invert: global_clockwise, autoPlay: global_auto_rotate, fps: global_auto_ratate_speed };
			_vr = new VR('viewer', '20131207_1_files/small/#.jpg', '20131207_1_files/big/#.jpg', 2, VRoptions);
		}
	</script>
</head>
<body onLoad="load()">
	<article id="main" class="content">
		<section id="showcase">
			<div id="viewer" align="center"></div>
			<div align="center">
				<img id="btnAutoRot" width="24" height="24" border="0" title="自动旋转" onmouseover="_vr.autoRot_onMouseOver()" onmouseout="_vr.autoRot_onMouseOut()" onmousedown="_vr.autoRot_onMouseDown()" onclick="_vr.autoRot_onMouseClick()" />
				<img id="btnManualRot" width="24" height="24" border="0" title="手动旋转" onmouseover="_vr.manualRot_onMouseOver()" onmouseout="_vr.manualRot_onMouseOut()" onmousedown="_vr.manualRot_onMouseDown()" onclick="_vr.manualRot_onMouseClick()" />
				<img id="btnMagnifier" width="24" height="24" border="0" title="放大镜" onmouseover="_vr.magnifier_onMouseOver()" onmouseout="_vr.magnifier_onMouseOut()" onmousedown="_vr.magnifier_onMouseDown()" onclick="_vr.magnifier_onMouseClick()" />
			</div>
			<div align="left" style="padding-top:100px"></div>
			<div align="center" style="border:1px solid black;font-family:verdana;color:#3366ff;font-weight:bold">
				<div id="iframe_string"></div>
			</div>
		</section>
	</article>
</body>
</html>
)page";

void expectPicture(const std::string& path, rotalux::ImageSize size, rotalux::Rgb8 colour) {
    rotalux::RgbImage picture;
    // Fails the current check and skips the rest if the file cannot be decoded.
    ASSERT_TRUE(rotalux::codecs::loadPicture(path, picture).ok()) << path;
    // The size must match exactly. The colour is checked only at the centre, on red and blue, and
    // within 8 of the expected value to allow for JPEG loss. Green is the same 200 for every
    // colour index, so it tells nothing.
    EXPECT_EQ(picture.size(), size) << path;
    const rotalux::Rgb8 centre = picture.at(size.width / 2, size.height / 2);
    EXPECT_NEAR(centre.red, colour.red, 8) << path;
    EXPECT_NEAR(centre.blue, colour.blue, 8) << path;
}

TEST(Html5Builder, WritesThePageCommonFolderAndBothPictureSetsOfTheSelectedRootFrames) {
    Html5Fixture fixture;
    const std::string out = fixture.root.file("out");
    std::string error;
    Html5Builder builder(fixture.settings);
    // The files folder and picture names below are all derived from the page name
    // "20131207_1.html".
    ASSERT_TRUE(builder.build(out + "/20131207_1.html", fixture.animation.sequences(), fixture.animation.snapshots(),
                              &error))
        << error;
    // Three pictures: root frames 0, 2 and 3, with unselected frame 1 skipped.
    EXPECT_EQ(builder.frameCount(), 3);
    EXPECT_EQ(builder.filesFolderName(), "20131207_1_files");

    // The whole page is compared byte for byte with CRLF line ends.
    EXPECT_EQ(rotalux::test::readTextFile(out + "/20131207_1.html"), withCrLf(kExpectedPage));

    // Maps picture number to root frame; for example, picture 1 must show colourOf(2), because
    // root frame 1 is unpublished.
    const int published[] = {0, 2, 3};  // root frame of each picture
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        expectPicture(out + "/20131207_1_files/small/" + name, {64, 48}, colourOf(published[i]));
        expectPicture(out + "/20131207_1_files/big/" + name, {192, 144}, colourOf(published[i]));
    }
    // No fourth picture is written in either set.
    EXPECT_FALSE(fs::exists(out + "/20131207_1_files/small/3.jpg"));
    EXPECT_FALSE(fs::exists(out + "/20131207_1_files/big/3.jpg"));
    // Each viewer file must be copied unchanged from the Html5 home folder's common directory.
    for (const std::string& file : html5CommonFiles()) {
        const std::string source = rotalux::joinPath(fixture.settings.html5HomeFolder(), "common/" + file);
        EXPECT_EQ(rotalux::test::readTextFile(out + "/common/" + file), rotalux::test::readTextFile(source)) << file;
    }
    // Nothing else is written: no data file, no leftover temporary page.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(out)) entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"20131207_1.html", "20131207_1_files", "common"}));
    // A successful build records the output folder as LastSaveDir.
    EXPECT_EQ(fixture.settings.getString("HTML5", "LastSaveDir"), out);
}

TEST(Html5Builder, EscapesAHostilePageNameForTheScriptAndKeepsItsFolderNameOnDisk) {
    Html5Fixture fixture;
    // The name holds a double quote, angle brackets, an ampersand, an apostrophe and a backslash,
    // each of which needs escaping inside a single-quoted script string.
    const std::string name = R"(Lid "A" <open> & it's \ done)";
    const std::string out = fixture.root.file("out");
    std::string error;
    ASSERT_TRUE(fixture.build(out + "/" + name + ".html", &error)) << error;

    // On disk the folder keeps the raw name; only the page text is escaped.
    EXPECT_TRUE(fs::exists(out + "/" + name + "_files/small/2.jpg"));
    const std::string page = rotalux::test::readTextFile(out + "/" + name + ".html");
    const std::string files = R"(Lid \"A\" \x3Copen\x3E \x26 it\'s \\ done_files)";
    EXPECT_NE(page.find("_vr = new VR('viewer', '" + files + "/small/#.jpg', '" + files + "/big/#.jpg', 2, VRoptions);"),
              std::string::npos)
        << page;
    // Neither the raw <open> nor the raw apostrophe may appear anywhere in the page, not just in
    // the VR call.
    EXPECT_EQ(page.find("<open>"), std::string::npos);
    EXPECT_EQ(page.find("it's"), std::string::npos);
}

TEST(Html5Builder, EscapesTextForItsContext) {
    struct Case {
        std::string_view text, script, markup;
    };
    const Case cases[] = {
        {"plain_files 演示 #1 50%", "plain_files 演示 #1 50%", "plain_files 演示 #1 50%"},
        {R"(a'b"c\d)", R"(a\'b\"c\\d)", "a&#39;b&quot;c\\d"},
        {"</script><!--", R"(\x3C/script\x3E\x3C!--)", "&lt;/script&gt;&lt;!--"},
        {"a&amp;b", R"(a\x26amp;b)", "a&amp;amp;b"},
        {"line\nbreak\r\ttab", R"(line\nbreak\r\x09tab)", "line\nbreak\r\ttab"},
        {"sep\u2028par\u2029", R"(sep\u2028par\u2029)", "sep\u2028par\u2029"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(javaScriptStringText(c.text), c.script) << c.text;
        EXPECT_EQ(htmlText(c.text), c.markup) << c.text;
    }
}

TEST(Html5Builder, NamesTheFilesFolderAfterThePage) {
    // Every ".html" in the name becomes "_files", not only the last one: "a.html.html" gives
    // "a_files_files" and "x.htmlx.html" gives "x_filesx_files". A ".htm" name is left as it is.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"20131207_1.html", "20131207_1_files"},
        {"a.html.html", "a_files_files"},
        {"page.htm", "page.htm"},
        {"x.htmlx.html", "x_filesx_files"},
    };
    for (auto [page, folder] : cases) EXPECT_EQ(html5FilesFolderName(page), folder) << page;
}

TEST(Html5Builder, RefusesBeforeWritingWhenTheViewerFilesOrTheFramesAreMissing) {
    struct Case {
        const char* what;
        // "*" skips the copy entirely, so the program folder has no Html5 folder at all; an empty
        // string copies everything.
        std::string removedCommonFile;  // "*": the whole Html5 home folder is missing
        bool noSelection;
        const char* message;
    };
    const Case cases[] = {
        {"no home folder", "*", false, "commons.js"},
        {"one script missing", "scripts/vr.js", false, "vr.js"},
        {"nothing selected", "", true, "selected"},
    };
    for (const Case& c : cases) {
        Html5Fixture fixture;
        const std::string program = fixture.root.file("program");
        if (c.removedCommonFile != "*") {
            // Copies the real viewer files into a scratch program folder, so one of them can be
            // removed without touching the shared ones.
            copyFolder(rotalux::joinPath(fixture.settings.html5HomeFolder(), "common"), program + "/Html5/common", false);
            if (!c.removedCommonFile.empty()) fs::remove(program + "/Html5/common/" + c.removedCommonFile);
        }
        // Clears every root frame's selection, leaving nothing to publish.
        if (c.noSelection)
            for (KeyFrame* keyFrame : fixture.rootFrames) keyFrame->selected = false;
        // A settings object over the same data root but the scratch program folder, so the builder
        // sees the trimmed or missing viewer files.
        rotalux::Settings settings(fixture.root.path(), program);
        std::string error;
        const std::string out = fixture.root.file("out");
        EXPECT_FALSE(Html5Builder(settings).build(out + "/page.html", fixture.animation.sequences(),
                                                  fixture.animation.snapshots(), &error))
            << c.what;
        // The error must name the cause: the first viewer script, the specific missing script, or
        // the lack of selected frames.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The output folder must not even be created, since the refusal comes before anything is
        // written.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST(Html5Builder, FailsWithoutAPageWhenTheTargetCannotBeWritten) {
    struct Case {
        const char* what;
        std::string blocker;  // a plain file put where the output needs a folder
        std::string page;
    };
    const Case cases[] = {
        {"page folder is a file", "out", "out/page.html"},
        {"pictures folder is a file", "out/page_files", "out/page.html"},
        {"small folder is a file", "out/page_files/small", "out/page.html"},
        {"common folder is a file", "out/common", "out/page.html"},
    };
    for (const Case& c : cases) {
        Html5Fixture fixture;
        // A plain file stands where the build needs a directory, so creating that directory fails.
        ASSERT_TRUE(rotalux::test::writeTextFile(fixture.root.file(c.blocker), "in the way"));
        std::string error;
        EXPECT_FALSE(fixture.build(fixture.root.file(c.page), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // No page may be left behind, and LastSaveDir must stay empty, because only a successful
        // build sets it.
        EXPECT_FALSE(fs::is_regular_file(fixture.root.file(c.page))) << c.what;
        EXPECT_EQ(fixture.settings.getString("HTML5", "LastSaveDir"), "") << c.what;
    }
    Html5Fixture fixture;  // a folder of the page's name cannot be replaced by the page
    // A directory occupies the page's own path.
    fs::create_directories(fixture.root.file("out/page.html"));
    EXPECT_FALSE(fixture.build(fixture.root.file("out/page.html")));
    // The page is written under a ".part" name first; a failed build must not leave that file
    // behind either.
    EXPECT_FALSE(fs::exists(fixture.root.file("out/page.html.part")));
}

// Branches: one on the unselected root frame 1 (it starts from the nearest published
// picture, the earlier of two as near: picture 0), one on root 3 (picture 2) with a zone
// drawn on a 320 x 240 preview; a deleted branch and one whose frames were all deleted are
// left out and do not take a number.
TEST(Html5Builder, WritesEachBranchAsAPictureSetOfItsOwnAndDescribesItToTheViewer) {
    Html5Fixture fixture;
    // A one-frame branch of colour 1 on unselected root frame 1. It is expected at: 0, the
    // nearer-earlier published picture, as branch1.
    Sequence& strip = fixture.addBranch(*fixture.rootFrames[1], 1, 1);
    strip.name = "Lid's </script> \"open\"";
    // A deleted branch is skipped and takes no number.
    fixture.addBranch(*fixture.rootFrames[2], 0, 1).deleted = true;
    Sequence& emptied = fixture.addBranch(*fixture.rootFrames[2], 0, 1);
    // Its only frame is deleted, so this branch is skipped like a deleted one.
    emptied.keyFrames.front()->deleted = true;
    // Frames of colours 2, 3 and 4 on root frame 3 (picture 2); it becomes branch2 with at: 2.
    Sequence& lid = fixture.addBranch(*fixture.rootFrames[3], 2, 3);
    lid.name = "盖子";
    lid.triggerType = Sequence::kTriggerUp;
    // Given as left, top, right, bottom in preview pixels, and written as x, y, width, height
    // scaled by 64/320. For example, {80, 60, 240, 180} becomes [16, 12, 160 × 0.2 = 32, 120 × 0.2
    // = 24].
    lid.zone = {80, 60, 240, 180};
    lid.previewWidth = 320;
    lid.previewHeight = 240;
    // Deleting the middle frame leaves two pictures, so "last" is 1.
    lid.keyFrames[1]->deleted = true;  // its pictures are 0: colour 2, 1: colour 4

    const std::string out = fixture.root.file("out");
    Html5Builder builder(fixture.settings);
    std::string error;
    ASSERT_TRUE(builder.build(out + "/page.html", fixture.animation.sequences(), fixture.animation.snapshots(), &error))
        << error;
    // Branches do not change the root picture count.
    EXPECT_EQ(builder.frameCount(), 3);
    EXPECT_EQ(builder.branchCount(), 2);

    const std::string files = out + "/page_files/";
    const std::pair<std::string, std::vector<int>> sets[] = {{"branch1/", {1}}, {"branch2/", {2, 4}}};
    for (const auto& [set, colours] : sets) {
        for (size_t i = 0; i < colours.size(); ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            expectPicture(files + set + "small/" + name, {64, 48}, colourOf(colours[i]));
            expectPicture(files + set + "big/" + name, {192, 144}, colourOf(colours[i]));
        }
        // Each set holds exactly as many pictures as its surviving frames.
        EXPECT_FALSE(fs::exists(files + set + "small/" + std::to_string(colours.size()) + ".jpg")) << set;
        // The strip shows a branch by its last picture.
        expectPicture(files + set + "thumbnail.jpg", {Html5Builder::kBranchThumbnailWidth, 48}, colourOf(colours.back()));
    }
    // Only two numbers are handed out, because the deleted and emptied branches take none.
    EXPECT_FALSE(fs::exists(files + "branch3"));
    // The root's pictures are those of a page without branches.
    expectPicture(files + "small/2.jpg", {64, 48}, colourOf(3));
    EXPECT_FALSE(fs::exists(files + "small/3.jpg"));

    const std::string page = rotalux::test::readTextFile(out + "/page.html");
    // The branch list is emitted after "_vr = null;" and before load(). The trigger is '' for a
    // branch with no trigger set and 'up' for kTriggerUp, and an untouched zone is written as [0,
    // 0, 0, 0].
    const std::string expected = withCrLf(R"(		var _vr = null;
		var global_branches = [
			{ name: 'Lid\'s \x3C/script\x3E \"open\"', at: 0, trigger: '', zone: [0, 0, 0, 0], last: 0, small: 'page_files/branch1/small/#.jpg', big: 'page_files/branch1/big/#.jpg', thumbnail: 'page_files/branch1/thumbnail.jpg' },
			{ name: '盖子', at: 2, trigger: 'up', zone: [16, 12, 32, 24], last: 1, small: 'page_files/branch2/small/#.jpg', big: 'page_files/branch2/big/#.jpg', thumbnail: 'page_files/branch2/thumbnail.jpg' }
		];
		function load() {
)");
    EXPECT_NE(page.find(expected), std::string::npos) << page;
    // The branch list is passed to the viewer through its options object.
    EXPECT_NE(page.find("fps: global_auto_ratate_speed, branches: global_branches };"), std::string::npos) << page;
    // The embed code makes room for the strip: in a frame 64 pixels wide, two rows of bordered
    // 64 x 48 thumbnails.
    EXPECT_NE(page.find("width=\"64\" height=\"201\" scrolling"), std::string::npos) << page;
    // The root picture paths are the same as on a page without branches.
    EXPECT_NE(page.find("_vr = new VR('viewer', 'page_files/small/#.jpg', 'page_files/big/#.jpg', 2, VRoptions);"),
              std::string::npos);
    // The "</script>" in the strip's name must appear only in escaped form, or it would end the
    // script block.
    EXPECT_EQ(page.find("</script> "), std::string::npos);
}

TEST(Html5Builder, APageWhoseBranchesAreAllGoneCarriesNoBranchData) {
    struct Case {
        const char* what;
        void (*change)(Html5Fixture&);
    };
    const Case cases[] = {
        {"branch deleted", [](Html5Fixture& f) { f.addBranch(*f.rootFrames[0], 1, 2).deleted = true; }},
        {"its root frame deleted", [](Html5Fixture& f) { f.addBranch(*f.rootFrames[1], 1, 2); f.rootFrames[1]->deleted = true; }},
        {"every frame deleted", [](Html5Fixture& f) {
             for (KeyFrame* k : f.addBranch(*f.rootFrames[0], 1, 2).keyFrames) k->deleted = true;
         }},
    };
    for (const Case& c : cases) {
        Html5Fixture fixture;
        c.change(fixture);
        const std::string out = fixture.root.file("out");
        ASSERT_TRUE(fixture.build(out + "/20131207_1.html")) << c.what;
        // Once no branch survives, the page is identical to the branchless expected page: no
        // global_branches and no enlarged embed height.
        EXPECT_EQ(rotalux::test::readTextFile(out + "/20131207_1.html"), withCrLf(kExpectedPage)) << c.what;
        EXPECT_FALSE(fs::exists(out + "/20131207_1_files/branch1")) << c.what;
    }
}

TEST(Html5Builder, IsWhatASaveOfTypeHtml5Runs) {
    Html5Fixture fixture;
    const std::string page = fixture.root.file("Output/Html5/20131207_2.html");
    // A save of type html5 goes through the builder, and the files folder is named after the page
    // "20131207_2.html".
    EXPECT_TRUE(runExport({page, SaveType::html5, false}, fixture.animation, OutputExports{}));
    EXPECT_TRUE(fs::exists(fixture.root.file("Output/Html5/20131207_2_files/big/2.jpg")));
    EXPECT_NE(rotalux::test::readTextFile(page).find("'20131207_2_files/small/#.jpg'"), std::string::npos);
}

}  // namespace
