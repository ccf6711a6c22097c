// Importing and publishing from the command line: the publish options, imports of a
// folder, of pictures, of a saved animation and of a video, the outputs they publish and
// the save settings they leave, and the refusals a script must be able to rely on.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "storage/animation_serializer.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;

    // The JSON lines of one event, whole.
    std::vector<std::string> lines(const std::string& event) const {
        std::vector<std::string> found;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("{\"event\":\"" + event + "\"")) found.push_back(line);
        return found;
    }
};

CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Console console{out, err};
    CliRun run;
    run.status = runCommandLine(args, console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Parses the import command's own option table straight into CommandOptions, without running an
// import, so only the parsing and its normalising of values are checked here.
TEST(PublishOptions, AcceptedValues) {
    const Command* import = findCommand("import");
    ASSERT_NE(import, nullptr);
    CommandOptions o;
    std::string error;
    // Each --pictures starts a new batch, and the bare values after it join that batch;
    // "--pictures=c.png" opens the second batch and "d.png" joins it. The logo is given as an
    // empty value on purpose.
    const std::vector<std::string> args = {
        "--pictures", "b2.jpg",      "a1.jpg",  "--pictures=c.png", "d.png",     "--publish", "html5:out/page",
        "--publish",  "gif:x.GIF",   "--publish", "pictures:dir/", "--frames", "12",        "--size",
        "640x480",    "--quality",   "75",      "--scale",        "3",         "--direction", "ccw",
        "--delay",    "100",         "--max-size", "2.5MB",       "--logo",    "",          "--logo-text",
        "Mug",        "--overwrite"};
    // parseOptions returns false and fills error on a refused line, so the error text is printed
    // if this fails.
    ASSERT_TRUE(parseOptions(args, import->options, o, &error)) << error;
    EXPECT_EQ(o.import.kind, ImportKind::pictures);
    ASSERT_EQ(o.import.batches.size(), 2u);
    // A batch keeps the order its names were given in (b2 before a1); nothing is sorted while
    // parsing.
    EXPECT_EQ(o.import.batches[0], (std::vector<std::string>{"b2.jpg", "a1.jpg"}));
    EXPECT_EQ(o.import.batches[1], (std::vector<std::string>{"c.png", "d.png"}));
    ASSERT_EQ(o.publish.targets.size(), 3u);
    EXPECT_EQ(o.publish.targets[0].type, Vortiq::SaveType::html5);
    EXPECT_EQ(o.publish.targets[0].path, "out/page.html");  // the type's extension added
    // A path that already carries the type's extension is kept as written, uppercase included.
    EXPECT_EQ(o.publish.targets[1].path, "x.GIF");
    // The trailing slash of "dir/" is dropped from a pictures target.
    EXPECT_EQ(o.publish.targets[2].path, "dir");
    EXPECT_EQ(o.publish.rootFrames, 12);
    ASSERT_TRUE(o.publish.size);
    EXPECT_EQ(o.publish.size->width, 640);
    EXPECT_EQ(o.publish.size->height, 480);
    EXPECT_EQ(o.publish.quality, 75);
    EXPECT_EQ(o.publish.enlargeScale, 3);
    // "ccw" is stored as the number 2.
    EXPECT_EQ(o.publish.direction, 2);
    EXPECT_EQ(o.publish.delayMs, 100);
    // "2.5MB" counts a megabyte as 1024 × 1024 bytes: 2.5 × 1048576 = 2621440.
    EXPECT_EQ(o.publish.maxFileSize, 2621440);
    EXPECT_EQ(o.publish.logo, "");  // given empty: removes the logo
    EXPECT_EQ(o.publish.logoText, "Mug");
    // No music option was given, so music stays off.
    EXPECT_FALSE(o.publish.music);
    EXPECT_TRUE(o.publish.overwrite);

    struct Size {
        const char* text;
        int64_t bytes;
    };
    // A plain byte count and the same size in MB parse alike (3 × 1048576 = 3145728), and "none"
    // parses to 0.
    for (const Size& s : {Size{"3145728", 3145728}, Size{"3MB", 3145728}, Size{"none", 0}})
        EXPECT_EQ(parseFileSize(s.text, nullptr), s.bytes) << s.text;
}

// Every refused line must end with kExitUsage, name the problem on stderr and print nothing on
// stdout, so a script can tell a bad command line apart from a failed import.
TEST(PublishOptions, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Some cases worth noting: an option name is never taken as the value of the one before it
    // ("--pictures --folder a"); a gif target with a .png name and an html5 target ending in .htm
    // are refused; --scale 5 and --delay 5 are refused while 3 and 100 pass above; 3GB and 4096MB
    // both exceed what --max-size takes; record refuses --folder as unknown and refuses --scale
    // with a message naming it.
    const Case cases[] = {
        {{"import"}, "needs --pictures, --folder"},
        {{"import", "--folder", "a", "--video", "b.mp4"}, "only one of"},
        {{"import", "--pictures"}, "needs a value"},
        {{"import", "--pictures", "--folder", "a"}, "needs a value"},
        {{"import", "--folder", "a", "--folder", "b"}, "twice"},
        {{"import", "--folder", "a", "--publish", "gif:x.png"}, loadString(329)},
        {{"import", "--folder", "a", "--publish", "html5:x.htm"}, ".html"},
        {{"import", "--folder", "a", "--publish", "movie:x.swf"}, "pictures:DIR, html5"},
        {{"import", "--folder", "a", "--publish", "pictures:"}, "needs a path"},
        {{"import", "--folder", "a", "--size", "0x10"}, "--size"},
        {{"import", "--folder", "a", "--size", "640"}, "--size"},
        {{"import", "--folder", "a", "--size", "99999x10"}, "--size"},
        {{"import", "--folder", "a", "--quality", "0"}, "--quality"},
        {{"import", "--folder", "a", "--scale", "5"}, "--scale"},
        {{"import", "--folder", "a", "--direction", "left"}, "cw or ccw"},
        {{"import", "--folder", "a", "--delay", "5"}, "--delay"},
        {{"import", "--folder", "a", "--frames", "0"}, "--frames"},
        {{"import", "--folder", "a", "--max-size", "0"}, "--max-size"},
        {{"import", "--folder", "a", "--max-size", "3GB"}, "--max-size"},
        {{"import", "--folder", "a", "--max-size", "4096MB"}, "--max-size"},
        {{"import", "--folder", "a", "--logo-text", "two\nlines"}, "one line"},
        {{"import", "--folder", "a", "--source", "demo"}, "unknown option"},
        {{"record", "--source", "demo", "--folder", "a"}, "unknown option"},
        {{"record", "--source", "demo", "--scale", "1"}, "--scale"},
    };
    for (const Case& c : cases) {
        // The last argument names the failing case in the test output.
        SCOPED_TRACE(c.args.back());
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        // A usage error writes nothing to stdout, not even a JSON line.
        EXPECT_EQ(run.out, "");
    }
}

// Plain pictures whose grey level tells which one a published picture came from.
class ImportPublishTest : public ::testing::Test {
protected:
    test::TempDataRoot root;

    // Creates the parent folders, writes a plain grey JPEG at quality 95 and returns its path, so
    // callers can push the result straight into a command line.
    std::string writePicture(const std::string& path, uint8_t grey, int32_t width = 80, int32_t height = 60) {
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(codecs::saveJpeg(test::makeImage(width, height, Rgb8{grey, grey, grey}), path, 95));
        return path;
    }

    // A failed load records a test failure but still returns the empty picture, so the caller goes
    // on.
    static RgbImage load(const std::string& path) {
        RgbImage picture;
        EXPECT_TRUE(codecs::loadPicture(path, picture).ok()) << path;
        return picture;
    }

    // The grey level of a plain picture (JPEG may move it by a little).
    static int greyOf(const std::string& path) {
        const RgbImage picture = load(path);
        // Reads the green channel of the centre pixel; in a grey picture all three channels are
        // equal. A picture that failed to load has width 0 and gives -1, which fails any
        // EXPECT_NEAR on a grey level instead of reading outside the picture.
        return picture.width > 0 ? picture.at(picture.width / 2, picture.height / 2).green : -1;
    }

    // A folder whose names sort as text in another order than by their numbers.
    std::string numberedFolder() {
        const std::string folder = root.file("shots");
        // As text the names sort img1, img10, img2; by number they sort img1 (grey 20), img2
        // (100), img10 (200), and the test below expects the number order.
        writePicture(folder + "/img2.jpg", 100);
        writePicture(folder + "/img10.jpg", 200);
        writePicture(folder + "/img1.jpg", 20);
        // The file holds JPEG data, but its name does not end in a picture extension, so the
        // import must skip it by name.
        writePicture(folder + "/notes.txt.bak", 0);  // not a picture name: left out
        return folder;
    }
};

TEST_F(ImportPublishTest, FolderIsImportedInNumberOrderAndPublishedAsPicturesAndHtml5) {
    const std::string pictures = root.file("out/set");
    const std::string page = root.file("out/web/turn.html");
    // --size 64x48 sets the small pictures; --scale 3 makes the HTML5 big pictures 192x144.
    const CliRun run = runCli({"import", "--folder", numberedFolder(), "--json", "--publish", "pictures:" + pictures,
                               "--publish", "html5:" + page, "--size", "64x48", "--scale", "3", "--quality", "80"});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    ASSERT_EQ(run.lines("imported").size(), 1u);
    // Three key frames: the .bak file was not counted.
    EXPECT_NE(run.lines("imported")[0].find("\"keyframes\":3"), std::string::npos);
    const std::vector<std::string> published = run.lines("published");
    ASSERT_EQ(published.size(), 2u);
    // The published lines come in the order the --publish options were given.
    EXPECT_NE(published[0].find("\"type\":\"pictures\",\"path\":\"" + pictures + "\""), std::string::npos);
    EXPECT_NE(published[1].find("\"type\":\"html5\",\"path\":\"" + page + "\""), std::string::npos);

    // img1, img2, img10 in that order, at the chosen size, with the data file.
    const int expectedGrey[] = {20, 100, 200};
    for (int i = 0; i < 3; ++i) {
        // The pictures output is laid out as <folder>/pictures/<i>.jpg, numbered from 0.
        const std::string picture = pictures + "/pictures/" + std::to_string(i) + ".jpg";
        // A tolerance of 6 covers the small shift of grey that JPEG compression brings.
        EXPECT_NEAR(greyOf(picture), expectedGrey[i], 6) << picture;
        EXPECT_EQ(load(picture).width, 64);
        EXPECT_EQ(load(picture).height, 48);
    }
    // No fourth picture exists beyond the three imported.
    EXPECT_FALSE(fs::exists(pictures + "/pictures/3.jpg"));
    EXPECT_TRUE(fs::exists(pictures + "/animationData.xml"));

    // The page out/web/turn.html gets a sibling folder named from the page name plus "_files", and
    // a shared "common" folder next to it.
    const std::string files = root.file("out/web/turn_files");
    EXPECT_TRUE(fs::exists(page));
    EXPECT_TRUE(fs::exists(root.file("out/web/common")));
    for (int i = 0; i < 3; ++i) {
        const RgbImage small = load(files + "/small/" + std::to_string(i) + ".jpg");
        const RgbImage big = load(files + "/big/" + std::to_string(i) + ".jpg");
        EXPECT_EQ(small.width, 64);
        EXPECT_EQ(small.height, 48);
        EXPECT_EQ(big.width, 192);
        EXPECT_EQ(big.height, 144);
    }
    // The page refers to its pictures by paths relative to itself, with # where the picture number
    // goes.
    EXPECT_NE(test::readTextFile(page).find("turn_files/small/#.jpg', 'turn_files/big/#.jpg', 2,"), std::string::npos);

    // The keys the save settings dialog writes, so the next save in the desktop proposes them.
    Settings& settings = Settings::instance();
    // Both outputs leave their settings: the Pictures and HTML5 groups keep separate values, and
    // each LastSaveDir is the parent of its output path (pictures:out/set gives out, the page
    // out/web/turn.html gives out/web).
    EXPECT_EQ(settings.getInt("Save", "FileType", 0), 4);
    EXPECT_EQ(settings.getInt("Pictures", "ImageWidth", 0), 64);
    EXPECT_EQ(settings.getInt("Pictures", "RootFrames", 0), 3);
    EXPECT_EQ(settings.getInt("Pictures", "JpegQuality", 0), 80);
    EXPECT_EQ(settings.getString("Pictures", "LastSaveDir"), root.file("out"));
    EXPECT_EQ(settings.getInt("HTML5", "EnlargeScale", 0), 3);
    EXPECT_EQ(settings.getInt("HTML5", "ImageHeight", 0), 48);
    EXPECT_EQ(settings.getString("HTML5", "LastSaveDir"), root.file("out/web"));
}

TEST_F(ImportPublishTest, PicturesOutputProposesTheSourceSizeAndThirtyEvenlySpacedFrames) {
    // With no --size and no --frames, the output takes the size of its source pictures and the
    // proposed number of root frames.
    std::vector<std::string> args = {"import", "--out", root.file("set"), "--pictures"};
    // Given in a shell's text order: pic1, pic10, ..., pic19, pic2, ...; imported by number.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("pic" + std::to_string(i) + ".jpg");
    // Sorting as text gives pic0, pic1, pic10 ... pic19, pic2, pic20 ..., the order a shell would
    // expand the names in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // stoi stops at the '.', so "12.jpg" gives 12; the grey is number × 6, at most 39 × 6 =
        // 234, which fits in a byte.
        const int number = std::stoi(name.substr(3));
        args.push_back(writePicture(root.file("in/" + name), static_cast<uint8_t>(number * 6), 40, 30));
    }
    const CliRun run = runCli(args);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    // 30 of 40: x = 4/3 picks 0, 1, 3, 4, 5, 7, ...
    EXPECT_TRUE(fs::exists(root.file("set/pictures/29.jpg")));
    EXPECT_FALSE(fs::exists(root.file("set/pictures/30.jpg")));
    EXPECT_NEAR(greyOf(root.file("set/pictures/2.jpg")), 3 * 6, 6);
    EXPECT_NEAR(greyOf(root.file("set/pictures/29.jpg")), 39 * 6, 6);
    // The width 40 is the source width, as no --size was given.
    EXPECT_EQ(load(root.file("set/pictures/0.jpg")).width, 40);
    EXPECT_EQ(Settings::instance().getInt("Pictures", "ImageHeight", 0), 30);
}

TEST_F(ImportPublishTest, SavedAnimationRoundTrip) {
    const std::string first = root.file("first");
    // The first publish stores the ccw direction in its data file; the second import reads that
    // file back.
    ASSERT_EQ(runCli({"import", "--folder", numberedFolder(), "--publish", "pictures:" + first, "--direction", "ccw"})
                  .status,
              kExitSuccess);
    const std::string second = root.file("second");
    const CliRun run = runCli({"import", "--animation", first + "/animationData.xml", "--json", "--publish",
                               "pictures:" + second, "--size", "80x60"});
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_NE(run.lines("imported")[0].find("\"kind\":\"animation\""), std::string::npos);
    // All pictures of the saved set are present, so no warning line is expected.
    EXPECT_TRUE(run.lines("warning").empty()) << run.out;
    const int expectedGrey[] = {20, 100, 200};
    // The pictures went through JPEG twice, so the grey tolerance widens to 8.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(greyOf(second + "/pictures/" + std::to_string(i) + ".jpg"), expectedGrey[i], 8);
    EXPECT_FALSE(fs::exists(second + "/pictures/3.jpg"));
    // The stored direction travels with the animation.
    const std::string data = test::readTextFile(second + "/animationData.xml");
    // The data file written from the re-imported animation is byte for byte the one it was read
    // from, so the direction and the stored names come through unchanged.
    EXPECT_EQ(data, test::readTextFile(first + "/animationData.xml"));
    EXPECT_NE(data.find("主动画"), std::string::npos);
}

TEST_F(ImportPublishTest, OutputsAreNotOverwrittenUnlessAskedAndNeverOverTheirOwnInput) {
    const std::string set = root.file("set");
    const std::string folder = numberedFolder();
    ASSERT_EQ(runCli({"import", "--folder", folder, "--publish", "pictures:" + set}).status, kExitSuccess);
    // The write time of the data file shows below that the refused run wrote nothing.
    const auto written = fs::last_write_time(set + "/animationData.xml");

    CliRun again = runCli({"import", "--folder", folder, "--publish", "pictures:" + set});
    // An existing output without --overwrite is a failure, not a usage error, and the message
    // points to --overwrite.
    EXPECT_EQ(again.status, kExitFailure);
    EXPECT_NE(again.err.find("--overwrite"), std::string::npos) << again.err;
    EXPECT_EQ(fs::last_write_time(set + "/animationData.xml"), written);
    EXPECT_EQ(runCli({"import", "--folder", folder, "--publish", "pictures:" + set, "--overwrite"}).status,
              kExitSuccess);

    // Writing pictures/<i>.jpg while they are being read would mix old and new pictures.
    CliRun intoItself = runCli({"import", "--animation", set + "/animationData.xml", "--frames", "2", "--publish",
                                "pictures:" + set, "--overwrite"});
    EXPECT_EQ(intoItself.status, kExitFailure);
    EXPECT_NE(intoItself.err.find("read from there"), std::string::npos) << intoItself.err;
    // The set is untouched: picture 1 still has img2's grey, and picture 2 is still there although
    // --frames 2 would have written only pictures 0 and 1.
    EXPECT_NEAR(greyOf(set + "/pictures/1.jpg"), 100, 6);
    EXPECT_TRUE(fs::exists(set + "/pictures/2.jpg"));
}

TEST_F(ImportPublishTest, ImportsThatCannotMakeAnAnimationFail) {
    writePicture(root.file("one/only1.jpg"), 50);
    fs::create_directories(root.file("empty"));
    test::writeTextFile(root.file("nopictures/animationData.xml"), "<animation/>");
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // A single picture, as a folder or as a named file, is refused with the same message; a
    // missing second picture is reported as missing rather than as too few pictures; an animation
    // file with no pictures and a video path that is no video each get their own string-table
    // message.
    const Case cases[] = {
        {{"import", "--folder", root.file("one")}, loadString(256)},
        {{"import", "--pictures", root.file("one/only1.jpg")}, loadString(256)},
        {{"import", "--pictures", root.file("one/only1.jpg"), root.file("one/missing2.jpg")}, "does not exist"},
        {{"import", "--folder", root.file("empty")}, loadString(275)},
        {{"import", "--folder", root.file("nowhere")}, "does not exist"},
        {{"import", "--animation", root.file("nopictures/animationData.xml")}, loadString(280)},
        {{"import", "--video", root.file("nopictures/animationData.xml")}, loadString(287)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    }
    // No failed import left a pictures folder in the default pictures output.
    EXPECT_FALSE(fs::exists(Settings::instance().picturesOutputFolder() + "/pictures"));
}

// A saved set whose branch names pictures that are gone: they are left out with a warning
// naming each (as the window does), and the rest is published, branch and all where any of
// its pictures is left.
TEST_F(ImportPublishTest, SavedAnimationWithMissingBranchPicturesIsPublishedWithoutThem) {
    struct Case {
        const char* name;
        // Positions index saved.branchFrames, not the exported list.
        std::vector<size_t> removed;  // positions in the branch
        size_t branchesLeft;
    };
    for (const Case& c : {Case{"one of two missing", {0}, 1}, Case{"all missing", {0, 1}, 0}}) {
        SCOPED_TRACE(c.name);
        test::BranchedAnimation saved("盖子打开");
        // All root frames are marked selected before the frames to export are collected.
        for (Vortiq::KeyFrame* frame : saved.rootFrames) frame->selected = true;
        const std::string set = root.file(std::string("saved ") + c.name);
        // The order of this list fixes the number of each saved picture <i>.jpg and its grey.
        const std::vector<Vortiq::KeyFrame*> list = Vortiq::AnimationSerializer::collectExportFrames(saved.animation);
        fs::create_directories(set + "/pictures");
        ASSERT_TRUE(Vortiq::AnimationSerializer(saved.settings, "Pictures")
                        .writeAnimationData(list, saved.animation.sequences(), set));
        // Every picture its own grey: 20, 50, 80, ...
        auto greyOfSaved = [&](const Vortiq::KeyFrame* frame) {
            // A frame's grey is 20 + 30 × its position in the export list, so the first three are
            // 20, 50 and 80.
            const size_t at = std::find(list.begin(), list.end(), frame) - list.begin();
            return static_cast<uint8_t>(20 + 30 * at);
        };
        for (size_t i = 0; i < list.size(); ++i)
            writePicture(set + "/pictures/" + std::to_string(i) + ".jpg", greyOfSaved(list[i]));
        std::vector<std::string> gone;
        for (size_t position : c.removed) {
            // The branch frame's position in the export list gives the file name of its picture,
            // which is removed and remembered.
            const size_t at = std::find(list.begin(), list.end(), saved.branchFrames[position]) - list.begin();
            gone.push_back(set + "/pictures/" + std::to_string(at) + ".jpg");
            fs::remove(gone.back());
        }

        const std::string out = root.file(std::string("out ") + c.name);
        // Both a pictures set and an HTML5 page are published from the damaged set.
        const CliRun run = runCli({"import", "--animation", set + "/animationData.xml", "--json", "--publish",
                                   "pictures:" + out, "--publish", "html5:" + out + "/web/lid.html"});
        ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
        const std::vector<std::string> warnings = run.lines("warning");
        // All missing pictures are reported in a single warning line, and the warning also goes to
        // stderr.
        ASSERT_EQ(warnings.size(), 1u) << run.out;
        EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
        for (const std::string& path : gone) {
            // The warning names each missing picture by its full path after the branch name.
            EXPECT_NE(warnings[0].find("盖子打开：" + path), std::string::npos) << warnings[0];
            EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        }
        // The branch survives when one of its pictures is left, and is dropped when none is.
        EXPECT_NE(run.lines("imported")[0].find("\"branches\":" + std::to_string(c.branchesLeft)), std::string::npos)
            << run.out;
        EXPECT_EQ(run.lines("published").size(), 2u) << run.out;

        // The root turn whole; of the branch only the picture still on the disk.
        const std::string data = test::readTextFile(out + "/animationData.xml");
        // The branch name appears in the new data file exactly when the branch is kept.
        EXPECT_EQ(data.find("盖子打开") != std::string::npos, c.branchesLeft == 1) << data;
        std::vector<int> expected;
        // The expected order is every root frame in turn, with the surviving branch frames right
        // after the branch's parent frame; when the branch is dropped only the root frames remain.
        for (Vortiq::KeyFrame* frame : saved.rootFrames) {
            expected.push_back(greyOfSaved(frame));
            if (frame != saved.branch->parentKeyFrame || c.branchesLeft == 0) continue;
            for (size_t k = 0; k < saved.branchFrames.size(); ++k)
                if (std::find(c.removed.begin(), c.removed.end(), k) == c.removed.end())
                    expected.push_back(greyOfSaved(saved.branchFrames[k]));
        }
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(greyOf(out + "/pictures/" + std::to_string(i) + ".jpg"), expected[i], 8) << i;
        EXPECT_FALSE(fs::exists(out + "/pictures/" + std::to_string(expected.size() + 1) + ".jpg"));
        EXPECT_TRUE(fs::exists(out + "/web/lid.html"));
    }
}

TEST_F(ImportPublishTest, VideoIsTakenApartAndPublished) {
    const std::string video = root.file("clip.avi");
    {
        // Nine plain frames with greys 0, 25, ..., 200 at 10 frames a second; the writer lives in
        // its own block so the file is closed before the import reads it.
        constexpr int kWidth = 96, kHeight = 72;
        cv::VideoWriter writer(video, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(kWidth, kHeight));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 9; ++i) writer.write(cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar::all(i * 25)));
    }
    const std::string set = root.file("set");
    // App.FramesPerPicture=2 takes every second frame of the video.
    const CliRun run = runCli({"import", "--video", video, "--json", "--set", "App.FramesPerPicture=2", "--set",
                               "App.AutoRemove=0", "--publish", "pictures:" + set});
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    // Frames 0, 2, 4, 6, 8.
    EXPECT_EQ(run.lines("video_progress").size(), 5u);
    // Frame 2i has grey 2i × 25 = 50i; the tolerance of 10 covers two JPEG passes.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(greyOf(set + "/pictures/" + std::to_string(i) + ".jpg"), i * 50, 10);
    EXPECT_FALSE(fs::exists(set + "/pictures/5.jpg"));
    // The pictures keep the video's width of 96.
    EXPECT_EQ(load(set + "/pictures/0.jpg").width, 96);
}

TEST_F(ImportPublishTest, GifIsPublishedAndKeptUnderItsSizeLimit) {
    // --pictures comes last, so every path pushed in the loop below is one of its values.
    std::vector<std::string> args = {"import", "--json", "--publish", "gif:" + root.file("a.gif"),
                                     "--size", "120x90", "--delay", "100", "--pictures"};
    for (int i = 0; i < 12; ++i) {
        RgbImage noisy = test::makeImage(120, 90, Rgb8{90, 120, 150});
        // Strong noise keeps the GIF large, so that fewer frames make it noticeably smaller.
        test::addNoise(noisy, static_cast<uint64_t>(i + 1), 120);
        const std::string path = root.file("in/n" + std::to_string(i) + ".jpg");
        fs::create_directories(root.file("in"));
        ASSERT_TRUE(codecs::saveJpeg(noisy, path, 95));
        args.push_back(path);
    }
    CliRun full = runCli(args);
    ASSERT_EQ(full.status, kExitSuccess) << full.err;
    const int64_t fullSize = static_cast<int64_t>(fs::file_size(root.file("a.gif")));
    ASSERT_EQ(full.lines("published").size(), 1u);
    // The published line reports the 12 root frames and a byte count equal to the size of the file
    // on disk.
    EXPECT_NE(full.lines("published")[0].find("\"root_frames\":12,\"bytes\":" + std::to_string(fullSize)),
              std::string::npos)
        << full.out;
    EXPECT_EQ(Settings::instance().getInt("GIF", "Delay", 0), 100);

    // Half the size: saved again with fewer root key frames until it fits.
    args.push_back("--overwrite");
    args.push_back("--max-size");
    args.push_back(std::to_string(fullSize / 2));
    CliRun limited = runCli(args);
    ASSERT_EQ(limited.status, kExitSuccess) << limited.err;
    // At least one further pass with fewer root key frames was reported.
    EXPECT_FALSE(limited.lines("size_limit_pass").empty());
    EXPECT_LE(static_cast<int64_t>(fs::file_size(root.file("a.gif"))), fullSize / 2);
    // The limit is stored as the next save's proposal.
    EXPECT_EQ(Settings::instance().getInt("GIF", "MaxFileSize", 0), fullSize / 2);

    // A limit no frame count meets fails with the warning; the last file stays.
    args.back() = "100";
    CliRun tooSmall = runCli(args);
    EXPECT_EQ(tooSmall.status, kExitFailure);
    EXPECT_NE(tooSmall.err.find("由于限制文件太小"), std::string::npos) << tooSmall.err;
    // The file written by the previous run is still there.
    EXPECT_TRUE(fs::exists(root.file("a.gif")));
}

TEST_F(ImportPublishTest, RecordedDemoTurnIsPublishedAsHtml5) {
    const std::string page = root.file("web/demo.html");
    const CliRun run = runCli({"record", "--source", "demo", "--fast", "--json", "--set", "Turn.Period=12000", "--set",
                               "Turn.PeriodSampleTolerance2=1000", "--set", "Turn.AddTurnKeyFrameSpanTime=1000",
                               "--publish", "html5:" + page, "--frames", "6", "--size", "160x120"});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    // Once --publish is given, no pictures are saved to the default folder.
    EXPECT_TRUE(run.lines("pictures_saved").empty()) << "--publish replaces the default pictures folder";
    ASSERT_EQ(run.lines("published").size(), 1u);
    EXPECT_NE(run.lines("published")[0].find("\"root_frames\":6"), std::string::npos);
    EXPECT_TRUE(fs::exists(page));
    // No --scale was given here; the big pictures come out at twice the small width, 320 for 160.
    EXPECT_EQ(load(root.file("web/demo_files/small/5.jpg")).width, 160);
    EXPECT_EQ(load(root.file("web/demo_files/big/5.jpg")).width, 320);
    // --frames 6 gives pictures 0 to 5 and nothing after.
    EXPECT_FALSE(fs::exists(root.file("web/demo_files/small/6.jpg")));
}

}  // namespace
}  // namespace rotalux::cli
