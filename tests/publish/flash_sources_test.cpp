// The single-file Flash output: the generated data loader and main class, the compile
// command quoted against hostile file names (run through /bin/sh with a recording
// compiler), the save's watch for the output or the compiler's lines, and a compile with
// the real ActionScript compiler when it is installed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/flash_text.h"
#include "publish/player_source_generator.h"
#include "publish/save_job.h"
#include "publish/save_progress.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;
using rotalux::test::readTextFile;

// Expected texts are written with '>' at the start of a line standing for a tab, and with
// LF line ends; the generated files have CR LF.
std::string generatedText(std::string_view layout) {
    // Walks the layout once and turns only a leading run of '>' into tabs. lineStart is true at
    // the start and after each LF, so ">>a>b\n" becomes "\t\ta>b\r\n": the '>' in the middle of
    // the line is kept, and each LF gets a CR in front of it.
    std::string text;
    bool lineStart = true;
    for (char c : layout) {
        if (lineStart && c == '>') {
            text += '\t';
            continue;
        }
        lineStart = c == '\n';
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

// Replaces every occurrence from left to right. The search resumes after the inserted text (at +
// to.size()), so a replacement that itself contains `from` is not rewritten again, and this loop
// needs a non-empty `from`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Root: 0 selected (carrying "抽屉"), 1 selected (carrying the click branch), 2 unselected.
// Branch 1 "Lid "A" \ B": click, zone (100,100)-(300,200) on 640 x 480, two key frames.
// Branch 2 "抽屉": drag up, drawn on no preview, one key frame. One snapshot.
// Export list: root 0, drawer 0, root 1, lid 0, lid 1, snapshot.
struct SourcesFixture : rotalux::test::StorageFixture {
    // Points into the fixture's animation; it is set once in the constructor.
    Sequence* rootSequence = nullptr;
    // Holds the root key frames in creation order. Frame 1 carries the lid branch and frame 0 the
    // drawer, which is why kLoaderEnd gives them as the branches' parentKeyFrame.
    std::vector<KeyFrame*> rootFrames;
    // The export order that values() passes on and that the keyFrameBlock indices in the first
    // test follow.
    std::vector<KeyFrame*> list;

    // withPictures decides whether each key frame gets a real JPEG on disk. The text-only loader
    // tests leave the paths empty, while the compile fixtures pass true because the compiler
    // embeds the files.
    explicit SourcesFixture(bool withPictures = false) {
        rootSequence = &animation.createRootSequence();
        rootSequence->triggerType = Sequence::kClockwise;
        for (int i = 0; i < 3; ++i) rootFrames.push_back(&addKeyFrame(*rootSequence, picture(withPictures, i), i != 2));
        // The lid is created before the drawer, so it becomes sequences[1] and the drawer
        // sequences[2] in the loader. The export list still visits the drawer's frame first
        // because it hangs from root frame 0.
        Sequence& lid = animation.createBranch(*rootFrames[1]);
        lid.name = "Lid \"A\" \\ B";
        lid.triggerType = Sequence::kTriggerClick;
        // The zone is left, top, right, bottom on the 640 x 480 preview. Scaled to the 480 x 360
        // loader size, both factors are 0.75, giving Rectangle(75, 75, 150, 75): 100*0.75,
        // 100*0.75, (300-100)*0.75 and (200-100)*0.75.
        lid.zone = {100, 100, 300, 200};
        lid.previewWidth = 640;
        lid.previewHeight = 480;
        addKeyFrame(lid, picture(withPictures, 3));
        addKeyFrame(lid, picture(withPictures, 4));
        Sequence& drawer = animation.createBranch(*rootFrames[0]);
        drawer.name = "抽屉";
        drawer.triggerType = Sequence::kTriggerUp;
        // This zone comes out as Rectangle(0, 0, 0, 0) in the expected loader, because the drawer
        // has no preview size to scale it against.
        drawer.zone = {10, 20, 50, 60};
        addKeyFrame(drawer, picture(withPictures, 5));
        // The snapshot gets picture 6. It ends the export list but is kept out of the loader's key
        // frames.
        addSnapshot(picture(withPictures, 6));
        list = AnimationSerializer::collectExportFrames(animation);
    }

    // Writes a 64 x 48 JPEG under captured/ and returns its path, or returns an empty path when
    // write is false. The colour moves with i: for i = 6 it is (180, 120, 70).
    std::string picture(bool write, int i) {
        if (!write) return {};
        const std::string path = root.file("captured/" + std::to_string(i) + ".jpg");
        fs::create_directories(root.file("captured"));
        const rotalux::Rgb8 colour{static_cast<uint8_t>(30 * i), 120, static_cast<uint8_t>(250 - 30 * i)};
        EXPECT_TRUE(rotalux::codecs::saveJpeg(rotalux::test::makeImage(64, 48, colour), path));
        return path;
    }

    // The percent fields are in thousandths of a percent, so 50000, 10000 and 92000 come out in
    // the loader call as 0.5, 0.1 and 0.92. Per kLoaderStart, imageAlpha 150 appears there as 100
    // and textColor 255 as 16711680 (0xFF0000).
    StaticLoaderValues values() {
        LogoSettings logo;
        logo.imageCenterXPercent = 50000;
        logo.imageCenterYPercent = 10000;
        logo.imageAlpha = 150;
        logo.text = "Rotalux \"3D\"";
        logo.fontSize = 24;
        logo.textColor = 255;
        logo.textCenterXPercent = 50000;
        logo.textCenterYPercent = 92000;
        logo.textAlpha = 80;
        // Positional order: export list, flash sequences, loader size 480 x 360, enlarge scale 2,
        // logo path, logo, music name, snapshot thumbnail, delay. The scale 2 makes kLoaderStart
        // write 960 and 720, which are 480*2 and 360*2, each divided by model.enlargeScale.
        return {list, flashSequences(animation.sequences(), list), 480, 360, 2, "/logo/logo.png", logo,
                "show_music.mp3", "/tree/subsequences_thumbnail.jpg", 3000};
    }
};

// Placeholders: @NUMBER is the picture file number, @INDEX the embedded class suffix, @OWNER the
// sequence index, @BRANCH an optional whole line and @CHOSEN the selected flag.
constexpr std::string_view kKeyFrameBlock = R"(
>>>[Embed(source="$DEST/keyframe_00000@NUMBER.JPG")]
>>>var Image@INDEX:Class;
>>>keyFrame = new KeyFrame();
>>>model.keyFrames.push(keyFrame);
>>>imKeyFrame = new Image@INDEX();
>>>imKeyFrame.smoothing = true;
>>>keyFrame.bigImage = imKeyFrame;
>>>bmpData = new BitmapData(smallWidth, smallHeight);
>>>bmpData.draw(keyFrame.bigImage.bitmapData, matrix);
>>>keyFrame.smallImage = new Bitmap(bmpData);
>>>keyFrame.sequence = sequences[@OWNER];
@BRANCH>>>keyFrame.selected = @CHOSEN;
)";

// @BRANCH is replaced by a full tabbed line with its LF, or by nothing, so a frame without
// branches leaves no blank line. For example, keyFrameBlock(1, 5, 2, "", false) gives
// keyframe_000005.JPG, Image1, sequences[2] and selected = false.
std::string keyFrameBlock(int index, int number, int sequence, std::string_view branchLine, bool selected) {
    std::string block(kKeyFrameBlock);
    block = replaceAll(block, "@NUMBER", std::to_string(number));
    block = replaceAll(block, "@INDEX", std::to_string(index));
    block = replaceAll(block, "@OWNER", std::to_string(sequence));
    block = replaceAll(block, "@BRANCH", branchLine.empty() ? "" : ">>>" + std::string(branchLine) + "\n");
    return replaceAll(block, "@CHOSEN", selected ? "true" : "false");
}

// The loop bound 3 is the fixture's sequence count, and model.sequencesCount is read after
// load3DData has filled the array.
constexpr std::string_view kLoaderStart = R"(package com.pelmora.web3d
{
>import flash.geom.Rectangle;
>import flash.display.Bitmap;
>import flash.display.BitmapData;
>import flash.geom.Matrix;

>/**
> * 动画数据
> * 这个类动态生成。
> */
>public class StaticAnimationDataLoader implements AnimationDataLoader
>{
>private var sequences:Array = null;//分支动画数组
>private var version:Version;
>private var logo:Logo;
>private var model:Model;
>private var preLoader:PreLoader;
>private var dataLoaded:Function;

>>public function StaticAnimationDataLoader(model:Model, version:Version, logo:Logo, preLoader:PreLoader, dataLoaded:Function)
>>{
>>>this.model = model;
>>>this.version = version;
>>>this.logo = logo;
>>>this.preLoader = preLoader;
>>>this.dataLoaded = dataLoaded;
>>>sequences = new Array();
>>>version.setFull(true);
>>}

>>public function load():void
>>{
>>>loadLogo();
>>>model.enlargeScale = 2;//放大倍数
>>>var smallWidth:int = (Number)(960)/ model.enlargeScale;
>>>var smallHeight:int = (Number)(720)/ model.enlargeScale;
>>>var scale:Number = 1 / model.enlargeScale;
>>>var matrix:Matrix = new Matrix();
>>>matrix.scale(scale, scale);
>>>load3DData(smallWidth, smallHeight, matrix);
>>>model.sequencesCount = sequences.length;
>>>model.hasSubSequence = model.sequencesCount > 1;
>>>loadSnapshotData(smallWidth, smallHeight, matrix);
>>>preLoader.hideLoaderTip();
>>>dataLoaded();
>>}

>>private function loadLogo():void
>>{
>>>//商标
>>>[Embed(source="/logo/logo.png")]
>>>var ImageLogo:Class;
>>>logo.loadStaticLogo(true, new ImageLogo(), 0.5, 0.1, 100, true, "Rotalux \"3D\"" ,24 ,16711680 ,0.5 ,0.92 ,80);
>>>//背景音乐
>>>model.hasMusic = true;
>>>model.musicURL = "show_music.mp3";
>>}

>>private function load3DData(smallWidth:int, smallHeight:int, matrix:Matrix):void
>>{
>>>//创建动画实例
>>>for(var sequenceIndex:int = 0; sequenceIndex < 3; sequenceIndex ++)
>>>{
>>>>sequences.push(new Sequence());
>>>}
>>>//设置关键帧属性
>>>var keyFrame:KeyFrame;
>>>var bmpData:BitmapData;
>>>var imKeyFrame:Bitmap;
)";

// The root lists model.keyFrames[0] and [2] because export index 1 is the drawer's frame. The
// lid's parent is keyFrames[2] (root frame 1) and the drawer's is keyFrames[0]. The delay value
// follows autoRotateDelay on its own line.
constexpr std::string_view kLoaderEnd = R"(>>>//设置动画属性
>>>var sequence:Sequence;

>>>sequence = sequences[0];
>>>sequence.name = "主动画"
>>>sequence.isRoot = true;
>>>model.rootSequence = sequence;
>>>model.currentSequence = sequence;
>>>sequence.parentKeyFrame = null;
>>>sequence.keyFrames.push(model.keyFrames[0]);
>>>sequence.keyFrames.push(model.keyFrames[2]);
>>>sequence.triggerType = Sequence.TRIGGER_TYPE_LEFT;
>>>sequence.activeZone = new Rectangle(0, 0, 0, 0);

>>>sequence = sequences[1];
>>>sequence.name = "Lid \"A\" \\ B"
>>>sequence.isRoot = false;
>>>sequence.parentKeyFrame = model.keyFrames[2];
>>>sequence.keyFrames.push(model.keyFrames[3]);
>>>sequence.keyFrames.push(model.keyFrames[4]);
>>>sequence.triggerType = Sequence.TRIGGER_TYPE_CLICK;
>>>sequence.activeZone = new Rectangle(75, 75, 150, 75);

>>>sequence = sequences[2];
>>>sequence.name = "抽屉"
>>>sequence.isRoot = false;
>>>sequence.parentKeyFrame = model.keyFrames[0];
>>>sequence.keyFrames.push(model.keyFrames[1]);
>>>sequence.triggerType = Sequence.TRIGGER_TYPE_UP;
>>>sequence.activeZone = new Rectangle(0, 0, 0, 0);
>>>model.frameBorder = 0;
>>>model.autoRotateDelay = 
>>>3000;
>>}

>>private function loadSnapshotData(smallWidth:int, smallHeight:int, matrix:Matrix):void
>>{
>>>var keyFrame:KeyFrame;
>>>var imKeyFrame:Bitmap;
>>>var bmpData:BitmapData;
>>>[Embed(source="/tree/subsequences_thumbnail.jpg")]
>>>var ImageSnapshotThumbnail:Class;
>>>model.imageSnapshotThumbnail = new ImageSnapshotThumbnail();
>>}

>>public function isImageLoaded(image:Bitmap):Boolean
>>{
>>>return true;
>>}

>>//主动画
>>public function getRoot():Sequence
>>{
>>>return sequences[0];
>>}

>>//动画的数量
>>public function getSequenceCount():int
>>{
>>>return sequences.length;
>>}
>}
}
)";

// The blocks follow the export list. Index 0 is root frame 0 (picture 0), which pushes
// sequences[2]; index 1 is the drawer frame (picture 5); index 2 is root frame 1 (picture 1),
// which pushes the lid; indices 3 and 4 are the lid frames (pictures 3 and 4).
TEST(FlashSourcesTest, DataLoaderOfAnAnimationWithBranchesLogoTextMusicAndDelay) {
    SourcesFixture fixture;
    const std::string expected =
        std::string(kLoaderStart) + keyFrameBlock(0, 0, 0, "keyFrame.subSequences.push(sequences[2]);", true) +
        keyFrameBlock(1, 5, 2, "", false) + keyFrameBlock(2, 1, 0, "keyFrame.subSequences.push(sequences[1]);", true) +
        keyFrameBlock(3, 3, 1, "", false) + keyFrameBlock(4, 4, 1, "", false) + std::string(kLoaderEnd);
    const std::string text = staticAnimationDataLoaderText(fixture.values());
    // The destination folder depends on the fixture's storage folder, so it is replaced by $DEST
    // before the texts are compared.
    EXPECT_EQ(replaceAll(text, fixture.animation.folders().destination, "$DEST"), generatedText(expected));
}

// With default values the generator still writes every method. Only fragments are checked, so the
// rest of the layout can differ from the full case.
TEST(FlashSourcesTest, DataLoaderWithoutBranchesLogoTextMusicOrDelay) {
    rotalux::test::StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    fixture.addKeyFrame(root, {}, true);
    const std::vector<KeyFrame*> list = AnimationSerializer::collectExportFrames(fixture.animation);
    StaticLoaderValues values;
    values.list = list;
    values.sequences = flashSequences(fixture.animation.sequences(), list);
    const std::string text = staticAnimationDataLoaderText(values);
    // Expected fragments: a logo call with false, null and zeros, and no music lines after the
    // music comment; a border line with no delay after it; loadSnapshotData returning right after
    // its declarations; and a loop over a single sequence.
    const std::string expectedParts[] = {
        ">>>//商标\n>>>logo.loadStaticLogo(false, null, 0, 0, 0, false, \"\", 0, 0, 0, 0, 0);\n>>>//背景音乐\n>>}\n",
        ">>>model.frameBorder = 0;\n>>}\n",
        ">>>var bmpData:BitmapData;\n>>>return;\n>>}\n",
        "sequenceIndex < 1; sequenceIndex ++)",
    };
    for (const std::string& part : expectedParts) EXPECT_NE(text.find(generatedText(part)), std::string::npos) << part;
    EXPECT_EQ(text.find("autoRotateDelay"), std::string::npos);
    EXPECT_EQ(text.find("ImageSnapshotThumbnail"), std::string::npos);
}

TEST(FlashSourcesTest, MainClassGetsThePlayerSettings) {
    // Stands for the shipped main class with its default values. playerMainSourceText replaces the
    // constructor and applyPlayerSettings in it and writes tab-indented lines ending in CR LF.
    const std::string shipped =
        "\t\tpublic function Vir3OZodudi()\n\t\t{\n\t\t\tlocale = new LocaleChinese();\n\t\t\tmodel.zelHome = \"\";\n"
        "\t\t}\n\t\tprivate function applyPlayerSettings():void\n\t\t{\n\t\t\tmodel.bShowPelmoraMenu = false;\n"
        "\t\t\tmodel.showAboutButton = false;\n\t\t}\n";
    struct Case {
        PlayerSettingsValues values;
        std::string_view expected;
    };
    const Case cases[] = {
        {{"LocaleEnglish", "https://maker.example/?a=\"1\"", true, false, "Our \\ shop", "https://shop.example/"},
         ">>public function Vir3OZodudi()\n>>{\n>>>locale = new LocaleEnglish();\n"
         ">>>model.zelHome = \"https://maker.example/?a=\\\"1\\\"\";\n>>}\n"
         ">>private function applyPlayerSettings():void\n>>{\n>>>model.bShowPelmoraMenu = true;\n"
         ">>>model.showAboutButton = false;\n>>>model.navigateText = \"Our \\\\ shop\";\n"
         ">>>model.navigateURL = \"https://shop.example/\";\n>>}\n"},
        // A locale class that is no identifier would be code; the default takes its place.
        {{"LocaleX(); evil()", "", false, true, "", ""},
         ">>public function Vir3OZodudi()\n>>{\n>>>locale = new LocaleChinese();\n>>>model.zelHome = \"\";\n>>}\n"
         ">>private function applyPlayerSettings():void\n>>{\n>>>model.bShowPelmoraMenu = false;\n"
         ">>>model.showAboutButton = true;\n>>}\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(playerMainSourceText(shipped, c.values, text));
        EXPECT_EQ(text, generatedText(c.expected));
    }
    std::string text, error;
    // A source without the lines to replace is refused, and the error quotes the line that was
    // looked for.
    EXPECT_FALSE(playerMainSourceText("package com.pelmora.web3d {}\n", {}, text, &error));
    EXPECT_NE(error.find("locale = new LocaleChinese();"), std::string::npos);
}

TEST(FlashSourcesTest, ShippedMainClassHoldsEveryGeneratedLine) {
    // Reads the shipped file from the settings' flash home folder, so this checks the real tree
    // rather than an inline copy.
    const std::string shipped = readTextFile(rotalux::joinPath(
        rotalux::Settings::instance().flashHomeFolder(), "Vir3OZodudi/src/com/pelmora/web3d/Vir3OZodudi.as"));
    ASSERT_FALSE(shipped.empty());
    std::string text;
    ASSERT_TRUE(playerMainSourceText(shipped, {"LocaleEnglish", "", false, false, "Shop", ""}, text));
    EXPECT_NE(text.find("\t\t\tlocale = new LocaleEnglish();\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\tmodel.navigateText = \"Shop\";\r\n"), std::string::npos);
    // A blank line written with CR LF reads "\r\n\r\n", so "\n\n" only appears where some line
    // ends with a bare LF.
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends with CR LF";
}

TEST(FlashSourcesTest, CompileCommandQuotesEveryPath) {
    // Each path goes inside single quotes, so $x, $( ) and " stay literal. An embedded single
    // quote becomes '\'' (close, escaped quote, reopen). The compiler's error stream goes to
    // compile.err in the working folder.
    EXPECT_EQ(flashCompileCommand("/data/Compile Flash/Vir3OZodudi", "/opt/r$x/mxmlc", "/out/a'b;$(touch x)\"c.swf"),
              "cd '/data/Compile Flash/Vir3OZodudi' && '/opt/r$x/mxmlc' -compiler.source-path=./src "
              "src/com/pelmora/web3d/Vir3OZodudi.as -output '/out/a'\\''b;$(touch x)\"c.swf' 2> compile.err\n");
}

TEST(FlashSourcesTest, MusicFileBesideTheSwf) {
    // Only a .swf extension on the final name is dropped, in any case, before _music.mp3 is added.
    // A name without it simply gets the suffix, a dot in the folder name is left alone, and a name
    // that is only ".swf" keeps it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/x/show.swf", "/x/show_music.mp3"},
        {"/x/show.SWF", "/x/show_music.mp3"},
        {"/web.swf.d/show.swf", "/web.swf.d/show_music.mp3"},
        {"/x/show", "/x/show_music.mp3"},
        {"/x/.swf", "/x/.swf_music.mp3"},
    };
    for (const auto& [swf, music] : cases) EXPECT_EQ(swfMusicPath(swf), music) << swf;
}

// A program folder with the shipped player tree and a compiler that records its arguments
// and working folder, then writes the output (the smallest whole movie, or movie.bin when it
// lies beside it) and exits with the status in status.txt (0 without it), or, when fail.txt
// lies beside it, writes that file's text to its error stream and exits with 1 instead.
struct FakeCompilerFixture : SourcesFixture {
    // The program folder copy that flashSettings is built on; the shipped tree and the fake
    // compiler live under it.
    std::string program = root.file("program");
    // Its quote and $(touch y) would create a file named y if the data root ever reached a shell
    // unquoted.
    std::string dataRoot = root.file("data 'root' $(touch y)");
    // The fake compiler and its record files (arguments.txt, folder.txt) and control files
    // (fail.txt, movie.bin, status.txt) all sit here.
    std::string compilerFolder = rotalux::joinPath(program, "Flash/compiler/mxmlc/bin");
    std::unique_ptr<rotalux::Settings> flashSettings;

    FakeCompilerFixture() : SourcesFixture(true) {
        fs::create_directories(compilerFolder);
        // Copies the shipped player tree from the test settings, so the program folder holds
        // Vir3OZodudi just as the build expects it.
        fs::copy(rotalux::joinPath(settings.flashHomeFolder(), "Vir3OZodudi"), rotalux::joinPath(program, "Flash/Vir3OZodudi"),
                 fs::copy_options::recursive);
        const std::string compiler = rotalux::joinPath(compilerFolder, "mxmlc");
        // The script writes one argument per line to arguments.txt and the working folder to
        // folder.txt. With fail.txt it stops there. Otherwise it finds the value after -output,
        // writes movie.bin or a built-in movie to it, and exits with status.txt's number or 0.
        rotalux::test::writeTextFile(compiler,
                                     "#!/bin/sh\n"
                                     "here=$(dirname \"$0\")\n"
                                     "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$here/arguments.txt\"\n"
                                     "pwd > \"$here/folder.txt\"\n"
                                     "if [ -f \"$here/fail.txt\" ]; then cat \"$here/fail.txt\" >&2; exit 1; fi\n"
                                     "while [ $# -gt 0 ]; do [ \"$1\" = -output ] && out=\"$2\"; shift; done\n"
                                     "if [ -f \"$here/movie.bin\" ]; then cat \"$here/movie.bin\" > \"$out\"; else\n"
                                     "printf 'FWS\\012\\017\\000\\000\\000\\000\\000\\030\\001\\000\\000\\000' > \"$out\"; fi\n"
                                     "exit $(cat \"$here/status.txt\" 2>/dev/null || echo 0)\n");
        // Without the execute bit the shell could not run the fake compiler, and every save here
        // would fail.
        chmod(compiler.c_str(), 0755);
        flashSettings = std::make_unique<rotalux::Settings>(dataRoot, program);
        // Points the music setting at the fake mp3, which the save copies beside the .swf; the
        // tests later compare that copy's text.
        flashSettings->setString("Logo", "Music", music());
    }

    std::string music() {
        const std::string path = root.file("music.mp3");
        rotalux::test::writeTextFile(path, "ID3 not really music");
        return path;
    }

    // Runs the save as the progress view does and polls it once the job has ended.
    SaveTick save(const std::string& output, PlayerSourceGenerator& generator, std::string* errorText = nullptr) {
        // prepare() runs before the job starts. After job.wait() the build has finished, so a
        // single poll sees the ended job and reports the final state and error text.
        SaveProgress progress(*flashSettings, SaveType::flash, 5, output);
        progress.prepare();
        SaveJob job;
        EXPECT_TRUE(job.start([&] { return generator.build(output, animation.sequences(), animation.snapshots()); }));
        job.wait();
        SaveTick tick = progress.poll(1000, job);
        if (errorText) *errorText = progress.errorText();
        return tick;
    }
};

// The error_code overload makes a missing or unreadable folder end the walk with false instead of
// throwing.
bool anyFileNamed(const std::string& folder, std::string_view name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.path().filename() == name) return true;
    return false;
}

TEST(FlashSourcesTest, HostileOutputNameReachesTheCompilerAsOneArgument) {
    FakeCompilerFixture fixture;
    const std::string outputFolder = fixture.root.file("out");
    const std::string output = rotalux::joinPath(outputFolder, "a'b;$(touch x)\"c.swf");
    PlayerSourceGenerator generator(*fixture.flashSettings);
    std::string loader;  // the working copy is gone once the save has succeeded
    // The hook runs just before the compiler starts, while the working tree still exists, so the
    // generated loader can be read then.
    generator.setBeforeCompile([&] { loader = readTextFile(generator.dataLoaderSourcePath()); });
    EXPECT_EQ(fixture.save(output, generator).state, SaveState::succeeded);

    std::vector<std::string> arguments;
    ASSERT_TRUE(readTextLines(rotalux::joinPath(fixture.compilerFolder, "arguments.txt"), arguments));
    // The compiler writes a hidden file beside the output, which takes the output's place once checked.
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(arguments.begin(), arguments.begin() + 3)),
              (std::vector<std::string>{"-compiler.source-path=./src", "src/com/pelmora/web3d/Vir3OZodudi.as", "-output"}));
    EXPECT_EQ(fs::path(arguments[3]).parent_path(), fs::path(outputFolder));
    // The hidden file is named "." plus the output name plus a further suffix, which the prefix
    // check at position 0 confirms.
    EXPECT_EQ(fs::path(arguments[3]).filename().string().rfind(".a'b;$(touch x)\"c.swf.", 0), 0u) << arguments[3];
    EXPECT_FALSE(fs::exists(arguments[3]));
    EXPECT_EQ(readTextFile(rotalux::joinPath(fixture.compilerFolder, "folder.txt")), generator.treeFolder() + "\n");
    // The fake writes an uncompressed FWS movie, so the CWS signature shows the save rewrote the
    // movie compressed before putting it in place.
    EXPECT_EQ(readTextFile(output).substr(0, 3), "CWS");
    EXPECT_FALSE(anyFileNamed(fixture.root.path(), "x")) << "a command in the file name ran";
    EXPECT_FALSE(anyFileNamed(fixture.root.path(), "y")) << "a command in the data root ran";
    // Also checks the test's working folder, where an unquoted touch run by the shell would land.
    EXPECT_FALSE(fs::exists("x"));
    // The music beside the .swf, named in the generated source.
    const std::string musicPath = rotalux::joinPath(outputFolder, "a'b;$(touch x)\"c_music.mp3");
    EXPECT_EQ(readTextFile(musicPath), "ID3 not really music");
    // The loader names only the music file's name, with its double quote escaped as \", and not
    // its folder.
    EXPECT_NE(loader.find("model.musicURL = \"a'b;$(touch x)\\\"c_music.mp3\";"), std::string::npos);
    // Snapshots stay out of the file but their pictures are written like the others.
    EXPECT_NE(loader.find("var Image4:Class;"), std::string::npos);
    EXPECT_EQ(loader.find("Image5"), std::string::npos);
    for (const auto& keyFrame : fixture.animation.snapshots()) EXPECT_TRUE(fs::exists(keyFrame->outputPath));
    // The working copy is removed once the save has succeeded.
    EXPECT_FALSE(fs::exists(generator.treeFolder()));
}

TEST(FlashSourcesTest, CompilerLinesFailTheSaveAndAnOldOutputIsNotTakenForANewOne) {
    FakeCompilerFixture fixture;
    const std::string output = fixture.root.file("show.swf");
    rotalux::test::writeTextFile(output, "an older compile");
    // fail.txt makes the fake print this line to its error stream and exit 1 before writing any
    // output.
    rotalux::test::writeTextFile(rotalux::joinPath(fixture.compilerFolder, "fail.txt"),
                                 "src/com/pelmora/web3d/StaticAnimationDataLoader.as(42): col: 3 Error: unable to resolve\n");
    PlayerSourceGenerator generator(*fixture.flashSettings);
    std::string errorText;
    EXPECT_EQ(fixture.save(output, generator, &errorText).state, SaveState::failed);
    // The compiler's line comes back as the error text with a CR LF ending.
    EXPECT_EQ(errorText, "src/com/pelmora/web3d/StaticAnimationDataLoader.as(42): col: 3 Error: unable to resolve\r\n");
    EXPECT_EQ(readTextFile(output), "an older compile");
    // The working tree is removed on failure as well as on success.
    EXPECT_FALSE(fs::exists(generator.treeFolder()));
}

TEST(FlashSourcesTest, MissingCompilerOrSilentFailureEndsTheSaveWithALine) {
    FakeCompilerFixture fixture;
    const std::string output = fixture.root.file("show.swf");
    PlayerSourceGenerator generator(*fixture.flashSettings);
    // A compiler that ends without output or a word must not leave the save waiting.
    rotalux::test::writeTextFile(rotalux::joinPath(fixture.compilerFolder, "fail.txt"), "");
    std::string errorText;
    EXPECT_EQ(fixture.save(output, generator, &errorText).state, SaveState::failed);
    EXPECT_NE(errorText.find("mxmlc failed (exit status 1)"), std::string::npos) << errorText;

    // The second save reuses the same generator with the compiler gone, and the error still has to
    // name mxmlc.
    fs::remove(rotalux::joinPath(fixture.compilerFolder, "mxmlc"));
    EXPECT_EQ(fixture.save(output, generator, &errorText).state, SaveState::failed);
    EXPECT_NE(errorText.find("mxmlc"), std::string::npos) << errorText;
}

// The compiler's exit status and the movie it wrote decide, not an empty error file: a
// compiler stopped by a full disk may exit silently with an error, or leave a movie whose
// header promises far more than the file holds. The old output stays in every failed case.
TEST(FlashSourcesTest, CompileVerdictComesFromTheStatusAndTheMovie) {
    // The explicit length of 15 keeps the embedded zero bytes, which the C-string constructor
    // would cut off.
    const std::string whole("FWS\x0a\x0f\0\0\0\0\0\x18\x01\0\0\0", 15);
    // truncated keeps 13 bytes and overwrites bytes 4 to 7, so the header claims far more than the
    // file holds.
    std::string truncated = whole.substr(0, 13);
    truncated[4] = '\0';
    truncated[5] = '\0';
    truncated[6] = '\xd0';
    truncated[7] = '\x02';  // declares 45 MB
    // noEnd also keeps 13 bytes but sets its size byte to 13, so the size matches while the last
    // two bytes are gone.
    std::string noEnd = whole.substr(0, 13);
    noEnd[4] = 13;
    struct Case {
        const char* name;
        std::string movie;   // what the compiler writes ("" : nothing)
        const char* status;  // its exit status
        const char* expected;
    };
    const Case cases[] = {
        {"complete", whole, "0", nullptr},
        {"error status with a whole movie", whole, "1", "exit status 1"},
        {"killed", whole, "137", "exit status 137"},
        {"truncated", truncated, "0", "no complete movie"},
        {"without end tag", noEnd, "0", "end tag"},
        {"not a movie", "garbage", "0", "no complete movie"},
        {"empty", "", "0", "no complete movie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCompilerFixture fixture;
        const std::string output = fixture.root.file("show.swf");
        rotalux::test::writeTextFile(output, "an older compile");
        // movie.bin replaces the fake's built-in movie. When c.movie is empty, the output is an
        // empty file.
        rotalux::test::writeTextFile(rotalux::joinPath(fixture.compilerFolder, "movie.bin"), c.movie);
        rotalux::test::writeTextFile(rotalux::joinPath(fixture.compilerFolder, "status.txt"), c.status);
        PlayerSourceGenerator generator(*fixture.flashSettings);
        std::string errorText;
        const SaveState state = fixture.save(output, generator, &errorText).state;
        if (!c.expected) {
            EXPECT_EQ(state, SaveState::succeeded);
            EXPECT_EQ(readTextFile(output).substr(0, 3), "CWS");
        } else {
            EXPECT_EQ(state, SaveState::failed);
            EXPECT_NE(errorText.find(c.expected), std::string::npos) << errorText;
            EXPECT_EQ(readTextFile(output), "an older compile");
        }
        // In every case, no file left in the fixture folder may carry ".partial" in its name.
        for (const auto& entry : fs::directory_iterator(fixture.root.path()))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
}

// build checks for the shipped main class first, so neither the compile command file nor any key
// frame picture is written.
TEST(FlashSourcesTest, RefusedBeforeWritingAnything) {
    FakeCompilerFixture fixture;
    const std::string output = fixture.root.file("out/show.swf");
    fs::remove(rotalux::joinPath(fixture.program, "Flash/Vir3OZodudi/src/com/pelmora/web3d/Vir3OZodudi.as"));
    std::string error;
    PlayerSourceGenerator generator(*fixture.flashSettings);
    EXPECT_FALSE(generator.build(output, fixture.animation.sequences(), fixture.animation.snapshots(), &error));
    EXPECT_NE(error.find("Vir3OZodudi.as"), std::string::npos);
    EXPECT_FALSE(fs::exists(fixture.flashSettings->compileCommandFile()));
    EXPECT_FALSE(fs::exists(fixture.rootFrames[0]->outputPath));
}

// A root sequence without key frames is refused with a non-empty error, before any compile command
// is written.
TEST(FlashSourcesTest, AnAnimationWithoutKeyFramesIsRefused) {
    rotalux::test::StorageFixture empty;
    empty.animation.createRootSequence();
    std::string error;
    EXPECT_FALSE(PlayerSourceGenerator(empty.settings).build(empty.root.file("a.swf"), empty.animation.sequences(),
                                                              empty.animation.snapshots(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(empty.settings.compileCommandFile()));
}

// The real compiler, from the tools folder that scripts/install-flash-toolchain.sh fills.
bool compilerInstalled() {
    const char* tools = std::getenv("ROTALUX_TOOLS_DIR");
    const char* home = std::getenv("HOME");
    // ROTALUX_TOOLS_DIR wins when it is set and non-empty. Otherwise $HOME/.cache/rotalux-tools is
    // used, which becomes "//.cache/rotalux-tools" when HOME is unset.
    const std::string folder = tools && *tools ? tools : std::string(home ? home : "/") + "/.cache/rotalux-tools";
    // X_OK demands that the file exists and is executable, not just present.
    return access((folder + "/flash/bin/mxmlc").c_str(), X_OK) == 0;
}

struct RealCompileFixture : SourcesFixture {
    // These settings feed the real build. The logo text mixes a quote, a backslash and non-ASCII
    // text, so the escaped source has to compile.
    RealCompileFixture() : SourcesFixture(true) {
        settings.setInt("Flash", "ImageWidth", 160);
        settings.setInt("Flash", "ImageHeight", 120);
        settings.setInt("Flash", "AutoRotateDelay", 3000);
        const std::string logo = root.file("logo.png");
        EXPECT_TRUE(rotalux::codecs::savePng(rotalux::test::makeImage(24, 12, {20, 20, 20}), logo));
        settings.setString("Logo", "Address", logo);
        settings.setString("Logo", "Text", "Rotalux \"3D\" \\ 展示");
        settings.setInt("Logo", "TextCenterXPercent", 50000);
        settings.setInt("Logo", "TextCenterYPercent", 90000);
        settings.setString("Logo", "Music", root.file("music.mp3"));
        rotalux::test::writeTextFile(root.file("music.mp3"), "ID3");
    }
};

TEST(FlashSourcesTest, RealCompilerBuildsTheSingleFile) {
    if (!compilerInstalled()) GTEST_SKIP() << "the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)";
    RealCompileFixture fixture;
    const std::string output = fixture.root.file("published/show.swf");
    PlayerSourceGenerator generator(fixture.settings);
    SaveProgress progress(fixture.settings, SaveType::flash, 5, output);
    progress.prepare();
    SaveJob job;
    ASSERT_TRUE(job.start([&] { return generator.build(output, fixture.animation.sequences(), fixture.animation.snapshots()); }));
    job.wait();
    const SaveTick tick = progress.poll(1000, job);
    ASSERT_EQ(tick.state, SaveState::succeeded) << progress.errorText();
    const std::string swf = readTextFile(output);
    ASSERT_GT(swf.size(), 8u);
    EXPECT_EQ(swf.substr(0, 3), "CWS") << "the unused picture copies are dropped and the file compressed";
    EXPECT_TRUE(fs::exists(fixture.root.file("published/show_music.mp3")));
}

TEST(FlashSourcesTest, RealCompilerErrorOnAMissingPictureFailsTheSaveWithItsLine) {
    if (!compilerInstalled()) GTEST_SKIP() << "the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)";
    RealCompileFixture fixture;
    const std::string output = fixture.root.file("published/show.swf");
    const std::string missing = fixture.rootFrames[1]->outputPath;
    PlayerSourceGenerator generator(fixture.settings);
    // Removing one picture after the sources are written but before the compile makes the real
    // compiler fail on its embed.
    generator.setBeforeCompile([&] { fs::remove(missing); });
    SaveProgress progress(fixture.settings, SaveType::flash, 5, output);
    progress.prepare();
    SaveJob job;
    ASSERT_TRUE(job.start([&] { return generator.build(output, fixture.animation.sequences(), fixture.animation.snapshots()); }));
    job.wait();
    EXPECT_EQ(progress.poll(1000, job).state, SaveState::failed);
    EXPECT_NE(progress.errorText().find(fs::path(missing).filename().string()), std::string::npos) << progress.errorText();
    // No output existed before this save, so a failed compile must not leave one behind.
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
