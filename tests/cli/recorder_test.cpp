// Whole recordings through the command runner on a simulated clock: the demo turntable
// measured and saved, a hand-recorded sequence, video files, and the failures a script must
// be able to tell apart by the exit status and the JSON lines.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/demo_turntable_scene.h"
#include "capture/demo_turntable_source.h"
#include "cli/commands.h"
#include "core/settings.h"
#include "support/temp_data_root.h"

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

// One flat JSON object of an event line: each field's text (strings without quotes).
using JsonFields = std::map<std::string, std::string>;

// Reads one flat JSON object: starting after the '{', it takes "name":value pairs until the next
// character does not open a name. String values lose their quotes, and other values (numbers,
// true, false) are kept as their raw text up to the next ',' or '}'. For {"event":"a","t_ms":5}
// this gives event = "a" and t_ms = "5". No spaces, nested objects or arrays are expected.
JsonFields parseLine(const std::string& line) {
    JsonFields fields;
    size_t i = 1;
    // Called with i on an opening quote; it leaves i just past the closing quote.
    auto readString = [&]() {
        std::string s;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            // The character after a backslash is taken as it stands, so "\"" gives a quote, but
            // "\n" gives the letter n.
            if (line[i] == '\\') ++i;
            s += line[i];
        }
        ++i;
        return s;
    };
    while (i < line.size() && line[i] == '"') {
        std::string name = readString();
        // Assumes the ':' follows the name with no space between.
        ++i;  // ':'
        std::string value;
        if (line[i] == '"') {
            value = readString();
        } else {
            while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
        }
        fields[name] = value;
        // Steps over the ',' before the next pair, or the closing '}', which ends the loop.
        ++i;  // ',' or '}'
    }
    return fields;
}

struct CliRun {
    int status = -1;
    std::vector<JsonFields> events;
    std::string out;
    std::string err;

    std::vector<JsonFields> of(const std::string& name) const {
        std::vector<JsonFields> found;
        for (const JsonFields& e : events)
            if (e.at("event") == name) found.push_back(e);
        return found;
    }
};

CliRun runCli(std::vector<std::string> args, const CommandEnvironment& environment = {}) {
    std::ostringstream out, err;
    Console console{out, err};
    CliRun run;
    // The environment lets a test replace parts of what the command builds, such as its source;
    // the default leaves them as they are.
    run.status = runCommandLine(args, console, environment);
    run.out = out.str();
    run.err = err.str();
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("{")) run.events.push_back(parseLine(line));
    return run;
}

size_t picturesIn(const std::string& folder) {
    size_t count = 0;
    std::error_code code;
    // Counts 0.jpg, 1.jpg, ... up to the first gap; the error_code overload returns false instead
    // of throwing, so a folder that does not exist gives 0.
    for (size_t i = 0; fs::exists(folder + "/pictures/" + std::to_string(i) + ".jpg", code); ++i) ++count;
    return count;
}

// stoll throws when the field is missing or not a number, which fails the test.
int64_t number(const JsonFields& e, const std::string& name) { return std::stoll(e.at(name)); }

class RecorderTest : public ::testing::Test {
protected:
    test::TempDataRoot root;
    // Declared after root, so root is built first and out can be made from it.
    std::string out = root.file("out");
};

TEST_F(RecorderTest, DemoTurnIsMeasuredAndOneTurnOfPicturesSaved) {
    CliRun run = runCli({"record", "--source", "demo", "--fast", "--json", "--out", out, "--set", "Turn.Period=12000",
                      "--set", "Turn.PeriodSampleTolerance2=1000", "--set", "Turn.AddTurnKeyFrameSpanTime=1000"});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    ASSERT_EQ(run.of("recording_started").size(), 1u);
    std::vector<JsonFields> finished = run.of("turn_finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("measured"), "true");
    EXPECT_EQ(finished[0].at("timed_out"), "false");
    // The demo turntable turns once in the stored period.
    const int64_t period = number(finished[0], "period_ms");
    // Tolerance of 120 ms, 1% of the 12000 ms period.
    EXPECT_NEAR(static_cast<double>(period), 12000, 120);

    // Key frames are numbered in order; those captured at or after the period are dropped.
    std::vector<JsonFields> added = run.of("keyframe_added");
    size_t within = 0;
    // Key frame indices run 0, 1, 2, ... in the order of their lines; within counts those taken
    // before the measured period.
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(number(added[i], "index"), static_cast<int64_t>(i));
        within += number(added[i], "elapsed_ms") < period ? 1 : 0;
    }
    EXPECT_EQ(number(finished[0], "keyframes"), static_cast<int64_t>(added.size()));
    EXPECT_EQ(number(finished[0], "kept"), static_cast<int64_t>(within));
    EXPECT_GT(added.size(), within) << "the engine records past one turn before it decides";
    // With AddTurnKeyFrameSpanTime=1000, a 12000 ms turn holds about 12000 / 1000 = 12 key frames,
    // or 11 depending on where the count starts.
    EXPECT_GE(within, 11u);
    EXPECT_LE(within, 12u);

    // Exactly the kept key frames are saved as pictures.
    EXPECT_EQ(picturesIn(out), within);
    EXPECT_TRUE(fs::exists(out + "/animationData.xml"));
    std::vector<JsonFields> saved = run.of("pictures_saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(number(saved[0], "count"), static_cast<int64_t>(within));
    // A recording keeps what it measured, and the save settings say what was saved.
    Settings& settings = Settings::instance();
    // The measured period is written back to the settings.
    EXPECT_EQ(settings.getInt("Turn", "Period", 0), period);
    EXPECT_EQ(settings.getInt("Pictures", "RootFrames", 0), static_cast<int>(within));
    EXPECT_EQ(settings.getInt("Pictures", "ImageWidth", 0), 640);
    EXPECT_EQ(settings.getInt("Save", "FileType", 0), 3);
}

TEST_F(RecorderTest, DemoCommandLeavesTheUsersSettingsAsTheyWere) {
    Settings& settings = Settings::instance();
    const std::string periodBefore = settings.getString("Turn", "Period");
    const std::string widthBefore = settings.getString("Pictures", "ImageWidth");
    // The demo command is run without setting anything.
    CliRun run = runCli({"demo", "--fast", "--out", out});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    EXPECT_NE(run.out.find(out + "/pictures"), std::string::npos) << "tells where the pictures went";
    EXPECT_GE(picturesIn(out), 20u);
    // The settings are compared as text before and after, so the demo's measurement does not leak
    // into them.
    EXPECT_EQ(settings.getString("Turn", "Period"), periodBefore);
    EXPECT_FALSE(settings.getBool("Turn", "PeriodMeasured", false));
    EXPECT_EQ(settings.getString("Pictures", "ImageWidth"), widthBefore);
}

TEST_F(RecorderTest, TurnThatCannotFinishInTheTimeLimitFails) {
    // Four seconds cannot hold a turn, so the recording stops at the time limit.
    CliRun run = runCli({"record", "--source", "demo", "--fast", "--json", "--out", out, "--seconds", "4"});
    EXPECT_EQ(run.status, kExitFailure);
    ASSERT_EQ(run.of("time_limit").size(), 1u);
    // The time limit is reported at or after 4000 ms.
    EXPECT_GE(number(run.of("time_limit")[0], "t_ms"), 4000);
    EXPECT_TRUE(run.of("turn_finished").empty());
    EXPECT_EQ(run.of("error").size(), 1u);
    // A failed turn saves no pictures.
    EXPECT_EQ(picturesIn(out), 0u);
}

// By hand on a still turntable: a hand that only passes through adds nothing; a hand that
// opens the lid adds one key frame once the picture is still again.
TEST_F(RecorderTest, HandRecordingTakesTheFirstPictureAndOneAfterEachChange) {
    struct Case {
        const char* name;
        int64_t lidOpensAtMs;
        size_t keyFrames;
    };
    // The lid opens at 5800 ms in the first case; the "hands only" case passes -1.
    for (const Case& c : {Case{"hand and lid", 5800, 2}, Case{"hands only", -1, 1}}) {
        SCOPED_TRACE(c.name);
        CommandEnvironment environment;
        // The source is built by the test instead of the command: demo parameters come from the
        // settings, only lidOpensAtMs is changed, and the source runs on the command's clock from
        // the context.
        environment.makeSource = [&](const SourceSpec&, const SourceContext& context) {
            Vortiq::DemoTurntableParameters p = demoParameters(context.settings, true);
            p.lidOpensAtMs = c.lidOpensAtMs;
            return MadeSource{std::make_unique<Vortiq::DemoTurntableSource>(p, context.clock), {}};
        };
        // Each case writes to its own folder, named by its key frame count.
        const std::string folder = out + "_" + std::to_string(c.keyFrames);
        CliRun run = runCli({"record", "--source", "demo", "--hand", "--fast", "--json", "--seconds", "12", "--out",
                          folder},
                         environment);
        ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
        std::vector<JsonFields> added = run.of("keyframe_added");
        ASSERT_EQ(added.size(), c.keyFrames);
        EXPECT_EQ(number(added[0], "t_ms"), 0) << "the first picture is taken at once";
        if (c.keyFrames == 2) {
            // The second key frame must come more than a second after the lid opens.
            EXPECT_GT(number(added[1], "t_ms"), 5800 + 1000);
        }
        // A hand recording runs until --seconds 12 and still succeeds, while a turn stopped by the
        // time limit fails.
        EXPECT_EQ(run.of("time_limit").size(), 1u);
        EXPECT_EQ(picturesIn(folder), c.keyFrames);
    }
}

TEST_F(RecorderTest, SourcesThatCannotBeHadFailWithAMessage) {
    struct Case {
        std::string source;
        const char* message;
    };
    // A missing file, a file that is not a video and a webcam that cannot be opened each need
    // their own message.
    const Case cases[] = {
        {"video:" + root.file("missing.mp4"), "does not exist"},
        {"video:" + root.file("config.ini"), "cannot be read as a video"},
        {"webcam:19", "webcam 19 cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CliRun run = runCli({"record", "--source", c.source, "--fast", "--json"});
        EXPECT_EQ(run.status, kExitFailure);
        ASSERT_EQ(run.of("error").size(), 1u);
        EXPECT_NE(run.of("error")[0].at("message").find(c.message), std::string::npos);
        EXPECT_NE(run.err.find(c.message), std::string::npos);
        // Each failure comes before the recording starts.
        EXPECT_TRUE(run.of("recording_started").empty());
    }
}

// A turn filmed by the test from the demo turntable: small, 25 frames a second.
bool writeDemoTurnVideo(const std::string& path, uint32_t periodMs, uint32_t lengthMs) {
    constexpr int kWidth = 320, kHeight = 240, kFps = 25;
    Vortiq::DemoTurntableParameters p;
    p.periodMs = periodMs;
    // The turntable stands for the first second of the film.
    p.leadInMs = 1000;
    Vortiq::DemoTurntableScene scene(p);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps,
                           cv::Size(kWidth, kHeight));
    if (!writer.isOpened()) return false;
    RgbImage frame;
    frame.resize(kWidth, kHeight);
    cv::Mat bgr(kHeight, kWidth, CV_8UC3);
    // At 25 frames a second the step is 40 ms, so a 9000 ms film holds 225 frames.
    for (uint32_t ms = 0; ms < lengthMs; ms += 1000 / kFps) {
        scene.render(ms, frame);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgb8 c = frame.at(x, y);
                // The scene renders RGB, and OpenCV writes frames in BGR order, so the channels
                // are swapped.
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(c.blue, c.green, c.red);
            }
        writer.write(bgr);
    }
    // Returns false only when the writer cannot be opened.
    return true;
}

TEST_F(RecorderTest, VideoOfATurnFinishesOrEndsAsTheFileSays) {
    const std::string video = root.file("turn.avi");
    // The decision comes 6000 + 600 + 500 ms after the turntable starts at 1 s.
    ASSERT_TRUE(writeDemoTurnVideo(video, 6000, 9000));
    const std::vector<std::string> turnSettings = {"--set", "Turn.Period=6000", "--set",
                                                   "Turn.PeriodSampleTolerance2=500"};
    std::vector<std::string> args = {"record", "--source", "video:" + video, "--fast", "--json", "--out", out};
    args.insert(args.end(), turnSettings.begin(), turnSettings.end());
    CliRun turn = runCli(args);
    ASSERT_EQ(turn.status, kExitSuccess) << turn.out << turn.err;
    ASSERT_EQ(turn.of("turn_finished").size(), 1u);
    EXPECT_EQ(turn.of("turn_finished")[0].at("measured"), "true");
    EXPECT_NEAR(static_cast<double>(number(turn.of("turn_finished")[0], "period_ms")), 6000, 60);
    // The number of saved pictures equals the kept count reported in turn_finished.
    EXPECT_EQ(picturesIn(out), static_cast<size_t>(number(turn.of("turn_finished")[0], "kept")));

    // Too short for the decision: the end of the file is reported, and the turn fails.
    const std::string shortVideo = root.file("short.avi");
    // A 5000 ms film ends before the turntable has turned once.
    ASSERT_TRUE(writeDemoTurnVideo(shortVideo, 6000, 5000));
    args = {"record", "--source", "video:" + shortVideo, "--fast", "--json", "--out", out + "_short"};
    args.insert(args.end(), turnSettings.begin(), turnSettings.end());
    CliRun ended = runCli(args);
    EXPECT_EQ(ended.status, kExitFailure);
    EXPECT_EQ(ended.of("source_ended").size(), 1u);
    // The end of the file is reported as source_ended, never as source_failed.
    EXPECT_TRUE(ended.of("source_failed").empty()) << "the end of a file is no device failure";
    EXPECT_EQ(picturesIn(out + "_short"), 0u);

    // By hand, the end of the file ends the recording normally.
    CliRun hand = runCli({"record", "--source", "video:" + shortVideo, "--hand", "--fast", "--json", "--out",
                       out + "_hand"});
    EXPECT_EQ(hand.status, kExitSuccess) << hand.out << hand.err;
    EXPECT_EQ(hand.of("source_ended").size(), 1u);
    // By hand, at least the first picture is taken before the file ends.
    EXPECT_GE(picturesIn(out + "_hand"), 1u);
}

}  // namespace
}  // namespace rotalux::cli
