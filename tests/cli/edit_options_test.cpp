// The picture edit options of record and import: their values and refusals, and a demo
// turntable recording adjusted, cropped and erased before it is published.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "edit/crop_rect.h"
#include "edit/magick_pictures.h"
#include "edit/picture_adjustment.h"
#include "support/temp_data_root.h"

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    // Counts matches in out only, never in err; a search restarts one character after each match,
    // so overlapping matches are also counted.
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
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

TEST(EditOptions, AcceptedValues) {
    // findCommand gives nullptr for an unknown name; import's option list decides what
    // parseOptions accepts here.
    const Command* import = findCommand("import");
    ASSERT_NE(import, nullptr);
    CommandOptions o;
    std::string error;
    const std::vector<std::string> args = {"--folder", "in", "--adjust", "brightness=10,hue=-180", "--crop",
                                           "5,6,100,50", "--flip", "h", "--rotate", "cw", "--erase-background",
                                           "auto:10,20,30:0", "--start", "4"};
    ASSERT_TRUE(parseOptions(args, import->options, o, &error)) << error;
    // The array holds brightness, contrast, saturation and hue in that order; names left out stay
    // 0, so brightness=10,hue=-180 gives {10, 0, 0, -180}.
    EXPECT_EQ(o.edits.adjustment, (std::array<int32_t, 4>{10, 0, 0, -180}));
    // X,Y,WIDTH,HEIGHT becomes corners: 5,6,100,50 gives right 5+100=105 and bottom 6+50=56.
    EXPECT_EQ(o.edits.crop, (Vortiq::CropRect{5, 6, 105, 56}));
    // The turn comes before the mirror whatever the order on the command line.
    EXPECT_EQ(o.edits.turns, (std::vector<Vortiq::Turn>{Vortiq::Turn::clockwise, Vortiq::Turn::flipHorizontal}));
    // "auto:10,20,30:0" fills both the background colour and the threshold, and a threshold of 0
    // is allowed.
    ASSERT_TRUE(o.edits.erase && o.edits.erase->background && o.edits.erase->threshold);
    EXPECT_EQ(*o.edits.erase->background, (Vortiq::RgbColour{10, 20, 30}));
    EXPECT_EQ(*o.edits.erase->threshold, 0);
    EXPECT_EQ(o.edits.start, 4);
    CommandOptions plain;
    // A bare "auto" turns erasing on but leaves the background colour unset.
    ASSERT_TRUE(parseOptions(std::vector<std::string>{"--erase-background=auto"}, import->options, plain, &error));
    EXPECT_FALSE(plain.edits.erase->background);
}

TEST(EditOptions, BadValuesAreRefusedWithTheirOption) {
    const Command* import = findCommand("import");
    // Each refusal names its option and the allowed range: brightness -100 to 100, contrast -10 to
    // 10, no repeated name, no empty list. A crop needs four numbers with a non-negative corner
    // and a non-zero size. --rotate accepts only cw, ccw or 180, --flip only h or v, and
    // --erase-background needs colours 0 to 255 and a threshold of 0 to 99. --start must be at
    // least 1.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--adjust", "brightness=101"}, "--adjust brightness needs a whole number from -100 to 100"},
        {{"--adjust", "contrast=11"}, "from -10 to 10"},
        {{"--adjust", "gamma=3"}, "unknown value \"gamma=3\""},
        {{"--adjust", "hue=1,hue=2"}, "hue is given twice"},
        {{"--adjust", ""}, "at least one value"},
        {{"--crop", "0,0,0,10"}, "--crop needs X,Y,WIDTH,HEIGHT"},
        {{"--crop", "-1,0,10,10"}, "--crop needs"},
        {{"--crop", "1,2,3"}, "--crop needs"},
        {{"--rotate", "90"}, "--rotate needs cw, ccw or 180"},
        {{"--flip", "x"}, "--flip needs h or v"},
        {{"--erase-background", "manual"}, "--erase-background needs auto"},
        {{"--erase-background", "auto:1,2,300"}, "colour 0 to 255"},
        {{"--erase-background", "auto:1,2,3:100"}, "threshold 0 to 99"},
        {{"--start", "0"}, "--start needs a whole number from 1"},
    };
    for (const auto& c : cases) {
        CommandOptions o;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, import->options, o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

class EditedRecording : public ::testing::Test {
protected:
    test::TempDataRoot root;
    std::vector<std::string> record(std::vector<std::string> edits, const std::string& out) {
        // Records the demo source in fast mode with a 12 s turn and wide tolerances, and fills
        // erased background with white so that the corners can be checked. The pictures are
        // published into out, and the caller's edit options are appended at the end.
        std::vector<std::string> args = {"record", "--source", "demo", "--fast", "--json", "--set", "Turn.Period=12000",
                                         "--set", "Turn.PeriodSampleTolerance2=1000", "--set",
                                         "Turn.AddTurnKeyFrameSpanTime=1000", "--set", "EraseBG.Fill=white",
                                         "--publish", "pictures:" + out};
        args.insert(args.end(), edits.begin(), edits.end());
        return args;
    }
};

// The mean of a square of pixels around (x, y).
cv::Scalar meanAround(const RgbImage& image, int x, int y, int half) {
    double sum[3] = {0, 0, 0};
    int n = 0;
    // There is no bounds check: the square from x-half to x+half must lie inside the image. At
    // (396, 3) with half 2 it covers columns 394 to 398 of a 400-wide picture.
    for (int j = y - half; j <= y + half; ++j)
        for (int i = x - half; i <= x + half; ++i, ++n) {
            const Rgb8 p = image.row(j)[i];
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
        }
    // n counts (2*half+1)^2 pixels, for example 169 when half is 6.
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

TEST_F(EditedRecording, PublishedPicturesShowTheAdjustmentCropAndErasedBackground) {
    // The recording's own working pictures go with its run, so the unedited turn is published
    // first and imported again with the edits: frame for frame the same pictures.
    const std::string plain = root.file("plain");
    const CliRun recorded = runCli(record({}, plain));
    ASSERT_EQ(recorded.status, kExitSuccess) << recorded.out << recorded.err;
    const std::string out = root.file("published");
    // The unedited recording's animation data is imported again with adjust, crop and erase
    // options, so each edited picture has an unedited counterpart.
    const CliRun run = runCli({"import", "--animation", plain + "/animationData.xml", "--json", "--set",
                               "EraseBG.Fill=white", "--publish", "pictures:" + out, "--adjust",
                               "brightness=30,contrast=2,saturation=-20", "--crop", "120,40,400,400",
                               "--erase-background", "auto"});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    // The run must report three edited events; three edit options were given.
    EXPECT_EQ(run.count("\"event\":\"edited\""), 3u) << run.out;

    for (int frame : {0, 5}) {
        RgbImage published;
        ASSERT_TRUE(codecs::loadPicture(out + "/pictures/" + std::to_string(frame) + ".jpg", published));
        // The crop's width and height, 400 by 400, become the published size.
        ASSERT_EQ(published.width, 400);
        ASSERT_EQ(published.height, 400);
        // The corners lie outside the mug: the fill colour.
        for (auto [x, y] : {std::pair{3, 3}, std::pair{396, 3}}) {
            const cv::Scalar corner = meanAround(published, x, y, 2);
            // The threshold of 245 rather than 255 leaves room for JPEG error in the white fill.
            for (int c = 0; c < 3; ++c) EXPECT_GT(corner[c], 245) << "frame " << frame << " corner " << x;
        }
        // The middle of the mug is the original adjusted by the image library, cropped.
        Magick::Image expected;
        const std::string original = plain + "/pictures/" + std::to_string(frame) + ".jpg";
        ASSERT_TRUE(Vortiq::loadMagickPicture(original, expected, nullptr)) << original;
        // These are the --adjust values in the array order brightness, contrast, saturation, hue,
        // with hue left at 0.
        Vortiq::applyAdjustment(expected, {30, 2, -20, 0});
        const RgbImage adjusted = Vortiq::toRgbImage(expected);
        RgbImage unadjusted;
        ASSERT_TRUE(codecs::loadPicture(original, unadjusted));
        // Published (200, 200) lies at (120+200, 40+200) = (320, 240) in the original, because the
        // crop starts at (120, 40).
        const cv::Scalar want = meanAround(adjusted, 120 + 200, 40 + 200, 6);
        const cv::Scalar got = meanAround(published, 200, 200, 6);
        const cv::Scalar before = meanAround(unadjusted, 120 + 200, 40 + 200, 6);
        // A tolerance of 4 per channel allows for the published picture being encoded again.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 4) << "frame " << frame << " channel " << c;
        // The summed channel change must exceed 15, so a match with the expected value cannot come
        // from an adjustment that changed nothing.
        EXPECT_GT(std::abs(want[0] - before[0]) + std::abs(want[1] - before[1]) + std::abs(want[2] - before[2]), 15)
            << "the adjustment shows";
    }
}

TEST_F(EditedRecording, CropOutsideThePicturesFailsBeforePublishing) {
    const std::string out = root.file("published");
    // The crop's right edge would be 600+100=700, past the 640-pixel width. This fails the command
    // with kExitFailure, not the usage status, and the out folder is never created.
    const CliRun run = runCli(record({"--crop", "600,0,100,100"}, out));
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_NE(run.err.find("does not fit the 640x480 pictures"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace rotalux::cli
