/*
 * Drives System, the capture engine, with a scripted video source whose frames are computed from
 * script time on a manual clock. Results are read from a sink that stamps each posted message with
 * the clock time. The engine runs by itself: tests send requests, wait with eventually for a
 * message or a time, and call pause to freeze it before checking state. Settings are changed
 * before the engine is made, between making it and recording, or both. This shows which values are
 * read when a recording starts. The tests cover turntable period measurement, key-frame spacing,
 * time-outs, monitoring of the turntable, hand-recorded scenes, source failures, and the requests
 * carried out before they return.
 */
#include "capture/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "capture/engine_test_support.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using namespace rotalux;
using test::eventually;
using test::FrameScript;
using test::ScriptedSource;
using test::TimedMessage;
using test::TimedSink;

// One scripted frame every 33 ms; the tolerances below are counted in frames.
constexpr uint32_t kFrameMs = 33;

// A per-pixel random texture that repeats after the frame width; turning the table shifts it
// sideways, so the view after one period is exactly the view at the start.
struct RotatingPattern {
    // Random texture around mid grey; shifting it sideways gives a view that differs from every
    // other shift.
    RgbImage texture;
    // Time the table stands still before turning starts.
    uint32_t stillMs;
    // Time for one full turn, which shifts the texture by its whole width.
    uint32_t periodMs;

    RotatingPattern(int32_t width, int32_t height, uint32_t still, uint32_t period)
        : texture(rotalux::test::makeImage(width, height, {128, 128, 128})), stillMs(still), periodMs(period) {
        rotalux::test::addNoise(texture, 42, 127);
    }
    // Before stillMs the shift is 0. Afterwards it grows one column per period / width ms. With
    // width 320, still 4000 and period 120000, the view at 64000 ms is half a turn on, a shift of
    // 160.
    int32_t shiftAt(uint32_t ms) const {
        if (ms < stillMs) return 0;
        const double turns = static_cast<double>(ms - stillMs) / periodMs;
        // The modulo wraps whole turns back to zero.
        return static_cast<int32_t>(std::floor(turns * texture.width)) % texture.width;
    }
    void operator()(uint32_t ms, RgbImage& out) const {
        const int32_t shift = shiftAt(ms);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) out.at(x, y) = texture.at((x + shift) % texture.width, y);
    }
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        // The script clock starts only when the engine reports the recording started, so script
        // times are measured from the start of recording.
        sink.hook = [this](int32_t message) {
            if (message == WM_RECORDING_STARTED && source) source->startScript();
        };
    }

    // Engine paused with the scripted source attached.
    void start(int32_t width, int32_t height, FrameScript script) {
        // The engine shares the sink, the settings singleton and the manual clock with the test.
        engine = std::make_unique<System>(&sink, settings, clock);
        engine->pause();
        source = std::make_unique<ScriptedSource>(width, height, clock, std::move(script), kFrameMs);
        engine->attachSource(source.get());
    }
    // Creates the root sequence, gives it the kind and starts recording it.
    void record(int32_t kind) {
        // requestNewSequence is carried out later by the engine, so the test waits for exactly one
        // creation message before touching the sequence.
        engine->requestNewSequence();
        ASSERT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; }));
        // Pausing before setting the kind keeps the engine from running while the test changes the
        // sequence.
        engine->pause();
        ASSERT_NE(engine->currentSequence(), nullptr);
        engine->currentSequence()->kind = kind;
        engine->requestStartRecording();
    }
    bool waitForMessage(int32_t message) {
        return eventually([&] { return sink.count(message) > 0; });
    }
    bool runScriptFor(uint32_t ms) {
        return eventually([&] {
            // scriptStartMs is negative until the script has started, so this waits for both the
            // start and ms of script time.
            return source->scriptStartMs() >= 0 && clock.nowMs() >= source->scriptStartMs() + ms;
        });
    }

    rotalux::test::TempDataRoot root;
    Settings& settings = Settings::instance();
    // The clock starts at 5000 ms, so message times are absolute times; tests add scriptStartMs to
    // compare them with script times.
    ManualClock clock{5000};
    TimedSink sink{clock};
    std::unique_ptr<ScriptedSource> source;
    std::unique_ptr<System> engine;  // declared last: stops before the source goes
};

struct TurnCase {
    const char* name;
    // Value of the Period setting before the run.
    int32_t storedPeriod;
    // Whether the stored period counts as already measured.
    bool periodMeasuredBefore;
    // The period the rotating pattern really has.
    uint32_t truePeriod;
};

class TurnTest : public EngineTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnTest, MeasuresThePeriodAndDecidesAfterATenthAndTheTolerance) {
    const TurnCase c = GetParam();
    settings.setInt("Turn", "Period", c.storedPeriod);
    settings.setBool("Turn", "PeriodMeasured", c.periodMeasuredBefore);
    // The table stands still for 4 s first, so the engine has to notice the turn starting.
    const uint32_t stillMs = 4000;
    RotatingPattern pattern(320, 48, stillMs, c.truePeriod);
    start(320, 48, pattern);
    record(Sequence::kTurntable);
    ASSERT_TRUE(waitForMessage(WM_TURN_FINISHED));
    engine->pause();

    // The turn starts on the first frame that differs from the still picture; its first frame
    // is the one after, and its first key frame is grabbed one frame later still.
    uint32_t firstChanged = kFrameMs;
    while (pattern.shiftAt(firstChanged) == 0) firstChanged += kFrameMs;
    // With true period 120000 and width 320, the shift first becomes 1 at 4375 ms; the first
    // multiple of 33 at or past that is 4389. The turn starts one frame later.
    const uint32_t turnStart = static_cast<uint32_t>(source->scriptStartMs()) + firstChanged + kFrameMs;
    const std::vector<TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
    ASSERT_FALSE(added.empty());
    // The first key frame's lParam is the time elapsed in the turn, one frame.
    EXPECT_EQ(added[0].atMs, turnStart + kFrameMs);
    EXPECT_EQ(added[0].lParam, static_cast<intptr_t>(kFrameMs));

    // Key frames in a turn are expected 3000 ms of turn time apart, give or take one frame early
    // or two late.
    const double span = 3000;
    for (size_t i = 1; i < added.size(); ++i) {
        const intptr_t gap = added[i].lParam - added[i - 1].lParam;
        EXPECT_GE(gap, span - kFrameMs) << "key frame " << i;
        EXPECT_LE(gap, span + 2 * kFrameMs) << "key frame " << i;
    }

    const TimedMessage finished = sink.of(WM_TURN_FINISHED).front();
    // wParam 0 means the period was measured; the time-out case uses 1.
    EXPECT_EQ(finished.wParam, 0) << "measured, not timed out";
    EXPECT_FALSE(engine->turnTimedOut());
    // After a tenth and the tolerance past the period, or at the time-out when that comes
    // first (turns shorter than about 33 s).
    const double decision = std::min(c.storedPeriod + std::trunc(c.storedPeriod * 0.1) + 5000,
                                     std::trunc(c.storedPeriod * 1.25));
    EXPECT_GE(finished.atMs - turnStart, decision);
    EXPECT_LE(finished.atMs - turnStart, decision + 3 * kFrameMs);
    // The measured period lies within 1 % of the true one even when the stored value is twice the
    // true one.
    EXPECT_NEAR(static_cast<double>(finished.lParam), c.truePeriod, c.truePeriod * 0.01);
    EXPECT_EQ(engine->period(), finished.lParam);
    // A measured period is written back to the settings and marked as measured.
    EXPECT_EQ(settings.getInt("Turn", "Period", 0), finished.lParam);
    EXPECT_TRUE(settings.getBool("Turn", "PeriodMeasured", false));
    EXPECT_FALSE(engine->isRecording());

    Sequence* rootSequence = engine->animation().root();
    // Every added message matches one key frame in the root and one picture stored by the source.
    ASSERT_EQ(rootSequence->keyFrames.size(), added.size());
    EXPECT_EQ(source->savedPaths().size(), added.size());
    EXPECT_EQ(source->savedPaths().back(), rootSequence->keyFrames.back()->picturePath);
    EXPECT_TRUE(engine->isModified());
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TurnTest,
    ::testing::Values(TurnCase{"StoredPeriodRight", 120000, false, 120000},
                      TurnCase{"HalfTheStoredPeriod", 120000, false, 60000},
                      TurnCase{"SlowerThanMeasuredBefore", 60000, true, 62000},
                      TurnCase{"ShortTurnDecidedAtTheTimeOut", 20000, false, 20300}),
    [](const auto& info) { return std::string(info.param.name); });

// The window edits the key-frame timing while the engine runs; the next recording uses it.
struct TimingEditCase {
    const char* name;
    // Value of AddTurnKeyFrameStatic: key frames while the table rests rather than at fixed spans.
    bool whenStill;
    // The setting that is edited after the engine is made.
    const char* key;
    int32_t atConstruction;
    // Value written after the engine exists and before recording starts.
    int32_t edited;
};

class TimingEditTest : public EngineTest, public ::testing::WithParamInterface<TimingEditCase> {};

TEST_P(TimingEditTest, TakesEffectAtTheNextRecording) {
    const TimingEditCase c = GetParam();
    settings.setBool("Turn", "AddTurnKeyFrameStatic", c.whenStill);
    settings.setInt("Turn", "AddTurnKeyFrameSpanTime", 3000);
    settings.setInt("Turn", "AddTurnKeyFrameStaticTime", 2000);
    settings.setInt("Turn", c.key, c.atConstruction);
    // The pattern moves for 300 ms and rests for 1200 ms, again and again.
    RotatingPattern pattern(64, 48, 0, 20000);
    // Maps script time to pattern time: each 1500 ms block moves the pattern for its first 300 ms
    // and then holds. For example, 1700 ms maps to 300 + 200 = 500, and 2900 ms maps to 600.
    start(64, 48, [pattern](uint32_t ms, RgbImage& out) { pattern(ms / 1500 * 300 + std::min(ms % 1500, 300u), out); });
    // Edited after the engine was built; only the value read when recording starts can explain the
    // spacing checked below.
    settings.setInt("Turn", c.key, c.edited);
    record(Sequence::kTurntable);
    ASSERT_TRUE(runScriptFor(12000));
    engine->pause();

    const std::vector<TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
    ASSERT_GE(added.size(), 4u) << "the edited timing adds key frames at every rest or span";
    // Gaps are checked from the second key frame on, so the first key frame, which is added when
    // the turn starts, is left out.
    for (size_t i = 2; i < added.size(); ++i) {
        const uint32_t gap = added[i].atMs - added[i - 1].atMs;
        // Span: every edited span. Still: once per rest of the pattern, never twice in one.
        if (c.whenStill) {
            EXPECT_NEAR(gap, 1500, 2 * kFrameMs) << "key frame " << i;
        } else {
            EXPECT_GE(gap, static_cast<uint32_t>(c.edited)) << "key frame " << i;
            EXPECT_LE(gap, static_cast<uint32_t>(c.edited) + kFrameMs) << "key frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, TimingEditTest,
                         ::testing::Values(TimingEditCase{"Span", false, "AddTurnKeyFrameSpanTime", 3000, 1000},
                                           TimingEditCase{"StillTime", true, "AddTurnKeyFrameStaticTime", 2000, 800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, TurnWithoutARecognisableStartTimesOutAfterAQuarterMore) {
    // Turntable monitoring is off, so the turn begins with the recording instead of waiting for
    // movement.
    settings.setBool("System", "MonitorTurntable", false);
    // The light brightens steadily: no later view ever resembles an earlier one again.
    start(64, 48, [](uint32_t ms, RgbImage& out) {
        // The level rises by one every 600 ms up to 255, so no view ever repeats.
        const uint8_t level = static_cast<uint8_t>(std::min<uint32_t>(255, ms / 600));
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) out.at(x, y) = {level, level, level};
    });
    record(Sequence::kTurntable);
    ASSERT_TRUE(waitForMessage(WM_TURN_FINISHED));
    engine->pause();

    const std::vector<TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
    ASSERT_FALSE(added.empty());
    // The turn starts one frame before the first key frame.
    const uint32_t turnStart = added[0].atMs - kFrameMs;
    const TimedMessage finished = sink.of(WM_TURN_FINISHED).front();
    EXPECT_EQ(finished.wParam, 1);
    EXPECT_TRUE(engine->turnTimedOut());
    // With no repeat found, the turn ends at a quarter past the stored period: 120000 × 1.25 =
    // 150000.
    EXPECT_GE(finished.atMs - turnStart, 150000u);
    EXPECT_LE(finished.atMs - turnStart, 150000u + 2 * kFrameMs);
    // A timed-out turn reports the stored period unchanged.
    EXPECT_EQ(finished.lParam, 120000);
    EXPECT_EQ(settings.getInt("Turn", "Period", 0), 120000) << "a timed-out turn writes nothing";
    EXPECT_FALSE(settings.getBool("Turn", "PeriodMeasured", false));
}

struct StillCase {
    const char* name;
    bool monitorTurntable;
};

class StillPictureTest : public EngineTest, public ::testing::WithParamInterface<StillCase> {};

TEST_P(StillPictureTest, StartsTheTurnOnlyWhenNotWatchingForMovement) {
    // Set the other way when the engine is made: the setting as it stands when the
    // recording starts decides.
    settings.setBool("System", "MonitorTurntable", !GetParam().monitorTurntable);
    RgbImage still = rotalux::test::makeImage(64, 48, {90, 120, 60});
    rotalux::test::fillRect(still, {20, 10}, {20, 20}, {220, 30, 30});
    start(64, 48, [still](uint32_t ms, RgbImage& out) {
        rotalux::copy(still, out);
        rotalux::test::addNoise(out, ms, 6);  // sensor noise, different in every frame
    });
    settings.setBool("System", "MonitorTurntable", GetParam().monitorTurntable);
    record(Sequence::kTurntable);
    // 200 s covers more than the time-out of the stored period, so even a turn end would have
    // shown up.
    ASSERT_TRUE(runScriptFor(200000));
    engine->pause();

    if (GetParam().monitorTurntable) {
        // With monitoring on, a noisy still picture never counts as movement: no key frame and no
        // turn end.
        EXPECT_EQ(sink.count(WM_KEYFRAME_ADDED), 0u);
        EXPECT_EQ(sink.count(WM_TURN_FINISHED), 0u);
    } else {
        const std::vector<TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
        ASSERT_FALSE(added.empty());
        // Turn started on the recording's first frame, first key frame two frames later.
        EXPECT_EQ(added[0].atMs, source->scriptStartMs() + 3 * kFrameMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Monitoring, StillPictureTest,
                         ::testing::Values(StillCase{"On", true}, StillCase{"Off", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, PausingDuringATurnEndsItAndResumingDoesNotContinueIt) {
    RotatingPattern pattern(64, 48, 1000, 20000);
    start(64, 48, pattern);
    record(Sequence::kTurntable);
    ASSERT_TRUE(eventually([&] { return sink.count(WM_KEYFRAME_ADDED) >= 2; }));
    // Pausing ends both the recording and the turn.
    engine->pause();
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(engine->isTurning());
    const size_t keyFrames = engine->animation().keyFrames().size();
    const uint32_t pausedAt = clock.nowMs();
    engine->resume();
    // Ten seconds of rotation after resuming add no key frame and no turn end, so the turn is not
    // picked up again.
    ASSERT_TRUE(eventually([&] { return clock.nowMs() >= pausedAt + 10000; }));
    engine->pause();
    EXPECT_EQ(engine->animation().keyFrames().size(), keyFrames);
    EXPECT_EQ(sink.count(WM_TURN_FINISHED), 0u);
}

// A hand-recorded scene: an object on the right, a hand that reaches in from the left edge
// (its skin flickering so that it never looks still), and optionally an object that the
// hand has changed when it leaves.
struct HandScene {
    // When true, the object's colour changes at 2000 ms, while the hand is in the picture.
    bool objectChanges;
    static constexpr uint32_t handEntersMs = 1000;
    static constexpr uint32_t handLeavesMs = 3000;

    void operator()(uint32_t ms, RgbImage& out) const {
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) out.at(x, y) = {100, 100, 100};
        const bool changed = objectChanges && ms >= 2000;
        // The object sits at x 100 to 139, to the right of the hand's 80-pixel strip, so the hand
        // never covers it.
        rotalux::test::fillRect(out, {100, 40}, {40, 40}, changed ? Rgb8{40, 60, 220} : Rgb8{200, 50, 50});
        if (ms >= handEntersMs && ms < handLeavesMs) {
            // Alternates the skin tone each frame, so consecutive frames always differ where the
            // hand is.
            const bool odd = (ms / kFrameMs) % 2 != 0;
            rotalux::test::fillRect(out, {0, 0}, {80, out.height}, odd ? Rgb8{230, 180, 150} : Rgb8{150, 100, 80});
        }
    }
};

struct HandCase {
    const char* name;
    bool objectChanges;
    size_t keyFrames;
};

class HandTest : public EngineTest, public ::testing::WithParamInterface<HandCase> {};

TEST_P(HandTest, AddsAKeyFrameOnlyWhenTheHandLeftTheObjectChanged) {
    // Sets the threshold the engine uses for automatic key frames in this scene.
    settings.setInt("System", "AddNewKeyFrameThreshold", 1000);
    start(160, 120, HandScene{GetParam().objectChanges});
    engine->setAutomaticKeyFrames(true);
    record(Sequence::kByHand);
    ASSERT_TRUE(runScriptFor(8000));
    EXPECT_TRUE(engine->isRecording()) << "recording by hand goes on until stopped";
    engine->pause();

    const std::vector<TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
    ASSERT_EQ(added.size(), GetParam().keyFrames);
    // The first key frame comes with the recording start; lParam is 0 because no turn is timing
    // it.
    EXPECT_EQ(added[0].lParam, 0) << "no elapsed time outside a turn";
    if (added.size() == 2) {
        const uint32_t handGone = static_cast<uint32_t>(source->scriptStartMs()) + HandScene::handLeavesMs;
        // The second key frame comes 1000 ms after the hand leaves, at most three frames later,
        // with wParam 1.
        EXPECT_GE(added[1].atMs, handGone + 1000);
        EXPECT_LE(added[1].atMs, handGone + 1000 + 3 * kFrameMs);
        EXPECT_EQ(added[1].wParam, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Hands, HandTest,
                         ::testing::Values(HandCase{"ObjectUnchanged", false, 1},
                                           HandCase{"ObjectChanged", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, WithoutAutomaticKeyFramesOnlyRequestsAddThem) {
    start(160, 120, HandScene{true});
    record(Sequence::kByHand);
    ASSERT_TRUE(runScriptFor(8000));
    // Without automatic key frames the changed object adds nothing beyond the first key frame;
    // only requestKeyFrame adds another.
    EXPECT_EQ(sink.count(WM_KEYFRAME_ADDED), 1u);
    engine->requestKeyFrame();
    ASSERT_TRUE(eventually([&] { return sink.count(WM_KEYFRAME_ADDED) == 2; }));
    engine->pause();
    EXPECT_EQ(engine->currentSequence()->keyFrames.size(), 2u);
}

struct FailureCase {
    const char* name;
    // The source reports that it ended instead of that it failed.
    bool ends;
    // The source refuses to store pictures.
    bool failSaves;
    // Expected wParam of the failure message.
    intptr_t outcome;
};

class SourceFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SourceFailureTest, DropsTheSourceAndTellsTheOwnerWhy) {
    const FailureCase c = GetParam();
    RotatingPattern pattern(64, 48, 1000, 20000);
    start(64, 48, pattern);
    // The failure comes 8 s into the script, after some key frames in the non-failing cases.
    source->failAtScriptMs = 8000;
    source->endInsteadOfFailing = c.ends;
    source->failSaves = c.failSaves;
    record(Sequence::kTurntable);
    ASSERT_TRUE(waitForMessage(WM_VIDEO_SOURCE_FAILED));
    engine->pause();

    const TimedMessage failed = sink.of(WM_VIDEO_SOURCE_FAILED).front();
    EXPECT_EQ(failed.wParam, c.outcome);
    EXPECT_EQ(engine->source(), nullptr);
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(engine->isTurning());
    // Every key frame in the model has its picture stored; a refused one is in no list.
    EXPECT_EQ(engine->animation().keyFrames().size(), source->savedPaths().size());
    EXPECT_EQ(engine->currentSequence()->keyFrames.size(), source->savedPaths().size());
    if (c.failSaves) {
        // The refused key frame still used number 0, so the counter stands at 1.
        EXPECT_EQ(engine->animation().nextKeyFrameNumber(), 1) << "the refused key frame took a number";
    } else {
        EXPECT_GE(sink.count(WM_KEYFRAME_ADDED), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, SourceFailureTest,
                         ::testing::Values(FailureCase{"GrabFails", false, false, System::kSourceFailed},
                                           FailureCase{"SourceEnds", true, false, System::kSourceEnded},
                                           FailureCase{"PictureNotStored", false, true, System::kPictureNotStored}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, SelectAndResetAreCarriedOutBeforeTheyReturn) {
    RotatingPattern pattern(64, 48, 1000, 20000);
    start(64, 48, pattern);
    record(Sequence::kTurntable);
    ASSERT_TRUE(eventually([&] { return sink.count(WM_KEYFRAME_ADDED) >= 3; }));
    engine->pause();
    Sequence* rootSequence = engine->currentSequence();
    // With parent index 1 set, the next new sequence becomes a by-hand branch on the root's key
    // frame 1.
    engine->setParentKeyFrameIndex(1);
    engine->requestNewSequence();
    ASSERT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 2; }));
    engine->pause();
    Sequence* branch = engine->currentSequence();
    EXPECT_EQ(branch->parentKeyFrame, rootSequence->keyFrames[1]);
    EXPECT_EQ(branch->kind, Sequence::kByHand);

    // selectSequence has taken effect when it returns: the sequence and key-frame index are
    // current and recording has stopped.
    engine->selectSequence(rootSequence, 2);
    engine->pause();
    EXPECT_EQ(engine->currentSequence(), rootSequence);
    EXPECT_EQ(engine->currentKeyFrameIndex(), 2);
    EXPECT_FALSE(engine->isRecording());

    // reset empties the model, clears the current sequence, restarts numbering at 0 and clears the
    // modified flag before it returns.
    engine->reset();
    engine->pause();
    EXPECT_TRUE(engine->animation().sequences().empty());
    EXPECT_TRUE(engine->animation().keyFrames().empty());
    EXPECT_EQ(engine->currentSequence(), nullptr);
    EXPECT_EQ(engine->animation().nextKeyFrameNumber(), 0);
    EXPECT_FALSE(engine->isModified());
    // A pause while already paused returns at once.
    engine->pause();
    engine->pause();
}

}  // namespace
}  // namespace Vortiq
