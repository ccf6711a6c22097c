// The animation data file: its exact bytes, a write-read round trip, the logo and music
// attributes, and files that must be refused without leaving anything behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "storage/animation_serializer.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
using rotalux::test::BranchedAnimation;
using rotalux::test::readTextFile;
using rotalux::test::StorageFixture;
namespace fs = std::filesystem;

// Writes the data file for the fixture's exported frames into folder and returns its text. The
// folder is created first because writeAnimationData returns false for a folder that does not
// exist (see ReportsAFolderThatCannotBeWritten).
std::string writeData(StorageFixture& fixture, const std::string& folder) {
    AnimationSerializer serializer(fixture.settings, "Pictures");
    auto list = AnimationSerializer::collectExportFrames(fixture.animation);
    fs::create_directories(folder);
    EXPECT_TRUE(serializer.writeAnimationData(list, fixture.animation.sequences(), folder));
    return readTextFile(rotalux::joinPath(folder, "animationData.xml"));
}

// Pins the exact output: CRLF line ends, tab indentation, and a space before '>' on keyFrame
// elements. Root frames come first, then branch frames, then the snapshot. The branch hangs on
// entry 1 and is listed as subSequence 1 there, and only the branch sequence carries preview size
// attributes.
TEST(AnimationDataWriter, WritesTheDesignedBytes) {
    BranchedAnimation fixture;
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<animation>\r\n"
        "\t<enlarge scale=\"2\" />\r\n"
        "\t<music exists=\"false\" />\r\n"
        "\t<logo />\r\n"
        "\t<keyFrames>\r\n"
        "\t\t<keyFrame sequence=\"0\" selected=\"true\" >\r\n"
        "\t\t</keyFrame>\r\n"
        "\t\t<keyFrame sequence=\"0\" selected=\"false\" >\r\n"
        "\t\t\t<subSequence index=\"1\"/>\r\n"
        "\t\t</keyFrame>\r\n"
        "\t\t<keyFrame sequence=\"1\" selected=\"false\" >\r\n"
        "\t\t</keyFrame>\r\n"
        "\t\t<keyFrame sequence=\"1\" selected=\"false\" >\r\n"
        "\t\t</keyFrame>\r\n"
        "\t\t<keyFrame snapshot=\"true\" />\r\n"
        "\t</keyFrames>\r\n"
        "\t<sequences>\r\n"
        "\t\t<sequence name=\"主动画\" isRoot=\"true\" parentKeyFrame=\"\" triggerType=\"left\" zone_x=\"0\" "
        "zone_y=\"0\" zone_width=\"0\" zone_height=\"0\">\r\n"
        "\t\t\t<keyFrame index=\"0\" />\r\n"
        "\t\t\t<keyFrame index=\"1\" />\r\n"
        "\t\t</sequence>\r\n"
        "\t\t<sequence name=\"Lid\" isRoot=\"false\" parentKeyFrame=\"1\" triggerType=\"click\" preview_width=\"480\" "
        "preview_height=\"360\" zone_x=\"75\" zone_y=\"75\" zone_width=\"150\" zone_height=\"75\">\r\n"
        "\t\t\t<keyFrame index=\"2\" />\r\n"
        "\t\t\t<keyFrame index=\"3\" />\r\n"
        "\t\t</sequence>\r\n"
        "\t</sequences>\r\n"
        "</animation>\r\n";
    // Writing leaves the indexes used in the file on the objects: branch frame 1 is entry 3, the
    // snapshot is entry 4, and the branch is sequence 1.
    EXPECT_EQ(writeData(fixture, fixture.root.file("out")), expected);
    EXPECT_EQ(fixture.branchFrames[1]->index, 3);
    EXPECT_EQ(fixture.snapshot->index, 4);
    EXPECT_EQ(fixture.branch->index, 1);
}

// Trigger values 0 and 1 both write left, and an unknown value such as 9 falls back to left. The
// search is anchored on parentKeyFrame="1" so it matches the branch's line, not the root's, which
// also writes left.
TEST(AnimationDataWriter, WritesTriggerNamesForEveryValue) {
    struct Case { int32_t trigger; const char* name; };
    for (Case c : {Case{0, "left"}, {1, "left"}, {2, "right"}, {3, "up"}, {4, "down"}, {5, "click"}, {9, "left"}}) {
        BranchedAnimation fixture;
        fixture.branch->triggerType = c.trigger;
        std::string text = writeData(fixture, fixture.root.file("out"));
        EXPECT_NE(text.find("parentKeyFrame=\"1\" triggerType=\"" + std::string(c.name) + "\""), std::string::npos)
            << "trigger " << c.trigger;
    }
}

// The logo line for the Logo settings, and the files copied beside the data file.
TEST(AnimationDataWriter, WritesLogoAttributesFromTheSettings) {
    struct Case {
        const char* description;
        std::vector<std::pair<const char*, std::string>> keys;  // "@" stands for the data root
        bool makeLocalLogo;
        bool makeCache;
        std::string expectedLine;
        const char* copiedFile;
    };
    // Percent settings are scaled by 100000 (50000 writes 0.5, 33333 writes 0.33333). Alphas are
    // clamped to 0..100 (150 becomes 100, -5 becomes 0). TextColor 255 (0x0000FF) is written as
    // 16711680 (0xFF0000), with its low and high bytes swapped. A web address in capitals is
    // recognised, but only an existing cache file makes a logo line. & and < > are escaped in
    // attributes.
    const std::vector<Case> cases = {
        {"nothing set", {}, false, false, "\t<logo />\r\n", nullptr},
        {"local picture, alpha clamped",
         {{"Address", "@/brand.png"}, {"ImageCenterXPercent", "50000"}, {"ImageAlpha", "150"}}, true, false,
         "\t<logo ShowImage=\"true\" FileName=\"logo.png\" ImageCenterXPercent=\"0.5\" ImageCenterYPercent=\"0\" "
         "ImageAlpha=\"100\" />\r\n",
         "logo.png"},
        {"missing local picture", {{"Address", "@/absent.png"}}, false, false, "\t<logo />\r\n", nullptr},
        {"web address in capitals uses the cache",
         {{"Address", "HTTPS://example.test/a.png?x=1&y=2"}, {"ImageAlpha", "-5"}}, false, true,
         "\t<logo ShowImage=\"true\" URL=\"HTTPS://example.test/a.png?x=1&amp;y=2\" FileName=\"logo.jpg\" "
         "ImageCenterXPercent=\"0\" ImageCenterYPercent=\"0\" ImageAlpha=\"0\" />\r\n",
         "logo.jpg"},
        {"web address without cache", {{"Address", "http://example.test/a.png"}}, false, false, "\t<logo />\r\n",
         nullptr},
        {"text with markup, red, alpha clamped",
         {{"Text", "A&B <b>"}, {"TextColor", "255"}, {"TextAlpha", "-5"}, {"TextCenterYPercent", "33333"}}, false,
         false,
         "\t<logo ShowText=\"true\" Text=\"A&amp;B &lt;b&gt;\" FontSize=\"24\" TextColor=\"16711680\" "
         "TextCenterXPercent=\"0\" TextCenterYPercent=\"0.33333\" TextAlpha=\"0\" />\r\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        BranchedAnimation fixture;
        // Only the file's existence matters here; the missing-picture case shows that an absent
        // local file yields a bare logo element.
        if (c.makeLocalLogo) rotalux::test::writeTextFile(fixture.root.file("brand.png"), "png bytes");
        if (c.makeCache) rotalux::test::writeTextFile(fixture.settings.logoCacheFile(), "jpeg bytes");
        for (const auto& [key, value] : c.keys) {
            std::string text = value;
            // A leading @ is replaced by the data root's path, so the same case table works in
            // every temporary root.
            if (text.starts_with("@")) text = fixture.root.path() + text.substr(1);
            fixture.settings.setString("Logo", key, text);
        }
        const std::string out = fixture.root.file("out");
        std::string xml = writeData(fixture, out);
        // The expected text is searched after a CRLF, so it must match a whole line from its
        // start; the full XML is printed on failure.
        EXPECT_NE(xml.find("\r\n" + c.expectedLine), std::string::npos) << xml;
        if (c.copiedFile) {
            EXPECT_TRUE(fs::exists(rotalux::joinPath(out, c.copiedFile)));
            // The writer also stores the name of the copied file back into the Logo settings.
            EXPECT_EQ(fixture.settings.getString("Logo", "LocalLogoFileName"), c.copiedFile);
        }
    }
}

// exists="true" and a music.mp3 copy need both a path in the settings and a file at that path. The
// copy keeps the source's bytes whatever its extension.
TEST(AnimationDataWriter, CopiesMusicOnlyWhenTheFileExists) {
    struct Case { const char* description; bool setPath; bool makeFile; const char* exists; };
    for (Case c : {Case{"no music", false, false, "false"}, {"missing file", true, false, "false"},
                   {"music file", true, true, "true"}}) {
        SCOPED_TRACE(c.description);
        BranchedAnimation fixture;
        const std::string music = fixture.root.file("song.ogg");
        // The explicit length 15 keeps the embedded NUL, so the copy is compared over binary bytes
        // and not only up to the first zero.
        if (c.makeFile) rotalux::test::writeTextFile(music, std::string("ID3\0\x01 any bytes", 15));
        if (c.setPath) fixture.settings.setString("Logo", "Music", music);
        const std::string out = fixture.root.file("out");
        std::string xml = writeData(fixture, out);
        EXPECT_NE(xml.find("\t<music exists=\"" + std::string(c.exists) + "\" />\r\n"), std::string::npos);
        EXPECT_EQ(fs::exists(rotalux::joinPath(out, "music.mp3")), c.makeFile);
        if (c.makeFile) {
            EXPECT_EQ(readTextFile(rotalux::joinPath(out, "music.mp3")), readTextFile(music));
        }
    }
}

// Writing into a path whose folders do not exist returns false.
TEST(AnimationDataWriter, ReportsAFolderThatCannotBeWritten) {
    BranchedAnimation fixture;
    AnimationSerializer serializer(fixture.settings, "Pictures");
    auto list = AnimationSerializer::collectExportFrames(fixture.animation);
    EXPECT_FALSE(serializer.writeAnimationData(list, fixture.animation.sequences(), fixture.root.file("no/such")));
}

// Quotes, angle brackets, an ampersand and an apostrophe in a sequence name must survive escaping
// and unescaping. The second snapshot from addSnapshot checks that snapshots keep their own order
// after the key frames.
TEST(AnimationData, RoundTripKeepsBranchesZonesSnapshotsAndMarkupInNames) {
    const std::string name = "Lid \"A\" <open> & 'close'";
    BranchedAnimation source(name);
    source.branch->triggerType = Sequence::kTriggerUp;
    source.addSnapshot();
    const std::string out = source.root.file("out");
    writeData(source, out);

    StorageFixture target;
    AnimationSerializer reader(target.settings);
    // The reader takes the file name and its folder as separate arguments.
    ASSERT_TRUE(reader.readAnimationData("animationData.xml", target.animation, out));

    const Animation& loaded = target.animation;
    ASSERT_EQ(loaded.sequences().size(), 2u);
    ASSERT_EQ(loaded.keyFrames().size(), 4u);
    ASSERT_EQ(loaded.snapshots().size(), 2u);
    const Sequence& root = *loaded.sequences()[0];
    const Sequence& branch = *loaded.sequences()[1];
    EXPECT_EQ(root.parentKeyFrame, nullptr);
    EXPECT_EQ(root.name, "主动画");
    EXPECT_EQ(root.triggerType, Sequence::kTriggerLeft);
    ASSERT_EQ(root.keyFrames.size(), 2u);  // the unselected frame without branch was not saved
    EXPECT_TRUE(root.keyFrames[0]->selected);
    EXPECT_FALSE(root.keyFrames[1]->selected);

    EXPECT_EQ(branch.name, name);
    EXPECT_EQ(branch.triggerType, Sequence::kTriggerUp);
    // The branch-to-parent link and the parent's subSequences entry are both rebuilt from the
    // indexes in the file.
    EXPECT_EQ(branch.parentKeyFrame, root.keyFrames[1]);
    ASSERT_EQ(root.keyFrames[1]->subSequences.size(), 1u);
    EXPECT_EQ(root.keyFrames[1]->subSequences[0], &branch);
    // The file stores 75, 75, 150, 75 as x, y, width and height; the loaded zone's last two values
    // are x + width = 225 and y + height = 150.
    EXPECT_EQ(branch.zone, (Zone{75, 75, 225, 150}));
    EXPECT_EQ(branch.previewWidth, 480);
    EXPECT_EQ(branch.previewHeight, 360);
    ASSERT_EQ(branch.keyFrames.size(), 2u);
    EXPECT_EQ(branch.keyFrames[0]->sequence, &branch);

    // Pictures are named by position in the file's keyFrames list: key frames 0 to 3, then the
    // snapshots 4 and 5.
    for (size_t i = 0; i < loaded.keyFrames().size(); ++i)
        EXPECT_EQ(loaded.keyFrames()[i]->picturePath, rotalux::joinPath(out, "pictures/" + std::to_string(i) + ".jpg"));
    EXPECT_EQ(loaded.snapshots()[0]->picturePath, rotalux::joinPath(out, "pictures/4.jpg"));
    EXPECT_EQ(loaded.snapshots()[1]->picturePath, rotalux::joinPath(out, "pictures/5.jpg"));
    EXPECT_TRUE(loaded.snapshots()[1]->snapshot);
}

// The snapshot comes first here, so it takes picture 0 and the key frames take 1 and 2: numbering
// follows each entry's position, snapshots included. TRUE is accepted for snapshot, a missing
// selected means true and "no" means false. An attribute-less first sequence becomes the root with
// an empty name and trigger 0.
TEST(AnimationDataReader, ReadsSnapshotsBetweenKeyFramesAndDefaults) {
    // Attributes as another writer might leave them: defaults for what is missing.
    const std::string text =
        "<animation><keyFrames>"
        "<keyFrame snapshot=\"TRUE\"/><keyFrame sequence=\"0\"/><keyFrame sequence=\"0\" selected=\"no\"/>"
        "</keyFrames><sequences><sequence/></sequences></animation>";
    StorageFixture fixture;
    ASSERT_TRUE(AnimationSerializer::readAnimationDataFromText(text, fixture.animation, "/saved"));
    const Animation& loaded = fixture.animation;
    ASSERT_EQ(loaded.snapshots().size(), 1u);
    EXPECT_EQ(loaded.snapshots()[0]->picturePath, "/saved/pictures/0.jpg");
    ASSERT_EQ(loaded.keyFrames().size(), 2u);
    EXPECT_EQ(loaded.keyFrames()[0]->picturePath, "/saved/pictures/1.jpg");
    EXPECT_TRUE(loaded.keyFrames()[0]->selected);
    EXPECT_FALSE(loaded.keyFrames()[1]->selected);
    const Sequence& root = *loaded.sequences()[0];
    EXPECT_EQ(root.name, "");
    EXPECT_EQ(root.triggerType, 0);
    EXPECT_EQ(root.keyFrames.size(), 2u);
}

// Each of these must be refused and leave the animation exactly as empty as it was.
TEST(AnimationDataReader, RefusesMalformedFilesWithoutBuildingAnything) {
    // A valid root sequence reused by the cases, so each text is refused only for the reason its
    // description gives.
    const std::string root = "<sequence name=\"r\" isRoot=\"true\"/>";
    struct Case { const char* description; std::string text; };
    // Indexes are checked against the lists. 4294967296 is 2^32 and must be refused rather than
    // wrap to 0. A branch whose parent key frame belongs to the branch itself would link to
    // itself. The first sequence must be the root.
    const std::vector<Case> cases = {
        {"not XML", "this is not a data file"},
        {"empty", ""},
        {"cut off", "<?xml version=\"1.0\"?>\r\n<animation>\r\n\t<keyFrames>\r\n\t\t<keyFrame sequence=\"0\" >"},
        {"other root element", "<movie><keyFrames/><sequences>" + root + "</sequences></movie>"},
        {"missing keyFrames", "<animation><sequences>" + root + "</sequences></animation>"},
        {"missing sequences", "<animation><keyFrames><keyFrame sequence=\"0\"/></keyFrames></animation>"},
        {"no sequence at all", "<animation><keyFrames/><sequences/></animation>"},
        {"key frame without sequence",
         "<animation><keyFrames><keyFrame selected=\"true\"/></keyFrames><sequences>" + root + "</sequences></animation>"},
        {"key frame sequence not a number",
         "<animation><keyFrames><keyFrame sequence=\"first\"/></keyFrames><sequences>" + root + "</sequences></animation>"},
        {"key frame sequence past the list",
         "<animation><keyFrames><keyFrame sequence=\"1\"/></keyFrames><sequences>" + root + "</sequences></animation>"},
        {"key frame sequence negative",
         "<animation><keyFrames><keyFrame sequence=\"-1\"/></keyFrames><sequences>" + root + "</sequences></animation>"},
        {"key frame sequence beyond 32 bits",
         "<animation><keyFrames><keyFrame sequence=\"4294967296\"/></keyFrames><sequences>" + root +
             "</sequences></animation>"},
        {"parent past the key frames",
         "<animation><keyFrames><keyFrame sequence=\"0\"/><snapshot snapshot=\"true\"/></keyFrames><sequences>" + root +
             "<sequence isRoot=\"false\" parentKeyFrame=\"1\"/></sequences></animation>"},
        {"parent negative",
         "<animation><keyFrames><keyFrame sequence=\"0\"/></keyFrames><sequences>" + root +
             "<sequence isRoot=\"false\" parentKeyFrame=\"-2\"/></sequences></animation>"},
        {"branch hanging on its own key frame",
         "<animation><keyFrames><keyFrame sequence=\"0\"/><keyFrame sequence=\"1\"/></keyFrames><sequences>" + root +
             "<sequence isRoot=\"false\" parentKeyFrame=\"1\"/></sequences></animation>"},
        {"first sequence is a branch",
         "<animation><keyFrames><keyFrame sequence=\"1\"/></keyFrames><sequences>"
         "<sequence isRoot=\"false\" parentKeyFrame=\"0\"/>" + root + "</sequences></animation>"},
    };
    // Each case gets a fresh fixture, and the three empty checks require that a refusal leaves no
    // sequence, key frame or snapshot behind, even when the text failed partway through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        StorageFixture fixture;
        EXPECT_FALSE(AnimationSerializer::readAnimationDataFromText(c.text, fixture.animation, "/saved"));
        EXPECT_TRUE(fixture.animation.sequences().empty());
        EXPECT_TRUE(fixture.animation.keyFrames().empty());
        EXPECT_TRUE(fixture.animation.snapshots().empty());
    }
}

// A missing file is refused the same way, with nothing added.
TEST(AnimationDataReader, RefusesAMissingFile) {
    StorageFixture fixture;
    AnimationSerializer reader(fixture.settings);
    EXPECT_FALSE(reader.readAnimationData("animationData.xml", fixture.animation, fixture.root.file("nowhere")));
    EXPECT_TRUE(fixture.animation.sequences().empty());
}

}  // namespace
