// The engine's requests against its running thread: waits that must end, races with quit,
// and a source that fails while a request waits. Run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "capture/engine_test_support.h"
#include "capture/system.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using namespace rotalux;
using test::eventually;
using test::ScriptedSource;
using test::TimedSink;

// A texture that slides sideways by a pixel every 50 ms: every frame changes.
void slidingTexture(uint32_t ms, RgbImage& out) {
    const int32_t shift = static_cast<int32_t>(ms / 50);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const auto v = static_cast<uint8_t>(((x + shift) * 37 + y * 11) % 251);
            out.at(x, y) = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)};
        }
}

// Runs f on a thread of its own and reports whether it returned (a hang guard).
bool returns(const std::function<void()>& f) {
    auto done = std::async(std::launch::async, f);
    const bool finished = done.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    if (!finished) ADD_FAILURE() << "the request never returned";
    return finished;
}

class EngineConcurrencyTest : public ::testing::Test {
protected:
    EngineConcurrencyTest() {
        settings.setInt("Turn", "Period", 20000);
        sink.hook = [this](int32_t message) {
            if (message == WM_RECORDING_STARTED && source) source->startScript();
        };
    }
    // Engine recording the root sequence on the turntable with the sliding texture.
    void startRecording() {
        engine = std::make_unique<System>(&sink, settings, clock);
        engine->pause();
        source = std::make_unique<ScriptedSource>(48, 32, clock, slidingTexture);
        source->beforeGrab = [this](int64_t) {
            if (!blockNextGrab.exchange(false)) return;
            grabBlocked.set_value();
            releaseGrab.get_future().wait();
            source->failNow.store(true);
        };
        engine->attachSource(source.get());
        engine->requestNewSequence();
        ASSERT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; }));
        engine->requestStartRecording();
        ASSERT_TRUE(eventually([&] { return sink.count(WM_KEYFRAME_ADDED) >= 2; }));
    }

    rotalux::test::TempDataRoot root;
    Settings& settings = Settings::instance();
    ManualClock clock{1000};
    TimedSink sink{clock};
    std::atomic<bool> blockNextGrab{false};
    std::promise<void> grabBlocked;
    std::promise<void> releaseGrab;
    std::unique_ptr<ScriptedSource> source;
    std::unique_ptr<System> engine;
};

struct RequestCase {
    const char* name;
    std::function<void(System&)> request;
    std::function<void(System&)> check;
};

class RequestWhileRecordingTest : public EngineConcurrencyTest,
                                  public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestWhileRecordingTest, ReturnsWithTheRequestCarriedOut) {
    startRecording();
    System& system = *engine;
    ASSERT_TRUE(returns([&] { GetParam().request(system); }));
    ASSERT_TRUE(returns([&] { system.pause(); }));
    GetParam().check(system);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestWhileRecordingTest,
    ::testing::Values(
        RequestCase{"Pause", [](System& s) { s.pause(); },
                    [](System& s) {
                        EXPECT_FALSE(s.isRecording());
                        EXPECT_FALSE(s.animation().keyFrames().empty());
                    }},
        RequestCase{"Select",
                    [](System& s) { s.selectSequence(s.currentSequence(), 0); },
                    [](System& s) {
                        EXPECT_FALSE(s.isRecording());
                        EXPECT_EQ(s.currentKeyFrameIndex(), 0);
                    }},
        RequestCase{"Reset", [](System& s) { s.reset(); },
                    [](System& s) {
                        EXPECT_TRUE(s.animation().sequences().empty());
                        EXPECT_TRUE(s.animation().keyFrames().empty());
                        EXPECT_EQ(s.currentSequence(), nullptr);
                    }},
        RequestCase{"Quit", [](System& s) { s.quit(); }, [](System& s) { EXPECT_TRUE(s.hasExited()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineConcurrencyTest, PauseWaitingOnAGrabThatFailsReturnsAndTheOwnerHearsOfIt) {
    startRecording();
    blockNextGrab.store(true);
    grabBlocked.get_future().wait();
    // The engine is inside grabFrame; the pause must wait for it, then end once it fails.
    auto paused = std::async(std::launch::async, [&] { engine->pause(); });
    releaseGrab.set_value();
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_TRUE(eventually([&] { return sink.count(WM_VIDEO_SOURCE_FAILED) == 1; }));
    EXPECT_EQ(sink.of(WM_VIDEO_SOURCE_FAILED).front().wParam, System::kSourceFailed);
    EXPECT_EQ(engine->source(), nullptr);
    EXPECT_FALSE(engine->isRecording());
    // Without a source the engine idles and still answers.
    ASSERT_TRUE(returns([&] { engine->reset(); }));
    ASSERT_TRUE(returns([&] { engine->quit(); }));
}

struct RaceCase {
    const char* name;
    std::function<void(System&)> other;
};

class QuitRaceTest : public EngineConcurrencyTest, public ::testing::WithParamInterface<RaceCase> {};

// Whatever the interleaving, both callers return and the thread ends.
TEST_P(QuitRaceTest, BothCallersReturn) {
    for (int round = 0; round < 40; ++round) {
        auto scripted = std::make_unique<ScriptedSource>(32, 24, clock, slidingTexture);
        System system(&sink, settings, clock);
        if (round % 2 == 0) system.attachSource(scripted.get());  // previewing, else idle
        system.resume();
        std::thread other([&] { GetParam().other(system); });
        std::thread quitter([&] { system.quit(); });
        const bool ended = eventually([&] { return system.hasExited(); });
        quitter.join();
        other.join();
        ASSERT_TRUE(ended) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Races, QuitRaceTest,
    ::testing::Values(RaceCase{"Pause", [](System& s) { s.pause(); }},
                      RaceCase{"Reset", [](System& s) { s.reset(); }},
                      RaceCase{"Select", [](System& s) { s.selectSequence(nullptr, -1); }},
                      RaceCase{"NewSequenceThenPause",
                               [](System& s) {
                                   s.requestNewSequence();
                                   s.pause();
                               }},
                      RaceCase{"AnotherQuit", [](System& s) { s.quit(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Several threads pausing while others wake the engine with requests: every pause returns
// with the engine blocked at that moment, and the engine keeps recording between them.
TEST_F(EngineConcurrencyTest, ManyPausesAndWakesNeverHang) {
    startRecording();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 200; ++n) engine->pause();
        });
    threads.emplace_back([&] {
        while (!stop.load()) {
            engine->requestStartRecording();
            engine->resume();
            std::this_thread::yield();
        }
    });
    threads[0].join();
    threads[1].join();
    stop.store(true);
    threads[2].join();
    ASSERT_TRUE(returns([&] { engine->quit(); }));
    EXPECT_TRUE(engine->hasExited());
}

// The branch editor selects the sequence to record and asks for the recording at once: the
// selection drops the requests made before it, never the one made right after it returns.
TEST_F(EngineConcurrencyTest, RecordingRequestedRightAfterASelectionAlwaysStarts) {
    startRecording();
    ASSERT_TRUE(returns([&] { engine->pause(); }));
    Sequence* recorded = engine->currentSequence();
    ASSERT_NE(recorded, nullptr);
    engine->resume();
    for (int round = 0; round < 200; ++round) {
        const size_t started = sink.count(WM_RECORDING_STARTED);
        if (round % 2 == 1) engine->requestKeyFrame();  // an older request the selection drops
        engine->selectSequence(recorded, -1);
        engine->requestStartRecording();
        ASSERT_TRUE(eventually([&] { return sink.count(WM_RECORDING_STARTED) > started; }))
            << "the recording asked for after selection " << round << " was lost";
    }
    ASSERT_TRUE(returns([&] { engine->pause(); }));
    EXPECT_EQ(engine->currentSequence(), recorded);
}

// A branch recorded while a window-side reader follows the announced key frames, as the
// window and the branch editor do while painting the strip: the branch's list grows (and
// moves its storage) many times, and every announced entry the reader takes is the key frame
// the engine added, never a stale one.
TEST_F(EngineConcurrencyTest, BranchKeyFramesReadWhileTheEngineAppends) {
    startRecording();
    ASSERT_TRUE(returns([&] { engine->pause(); }));
    ASSERT_FALSE(engine->currentSequence()->keyFrames.empty());
    const size_t rootAnnounced = sink.count(WM_KEYFRAME_ADDED);
    engine->setParentKeyFrameIndex(0);
    engine->requestNewSequence();
    ASSERT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 2; }));
    ASSERT_TRUE(returns([&] { engine->pause(); }));
    Sequence* branch = engine->currentSequence();
    ASSERT_NE(branch, nullptr);
    ASSERT_NE(branch->parentKeyFrame, nullptr);
    const size_t before = branch->keyFrames.size();
    branch->keyFrames.shrink_to_fit();  // the first append must move the storage
    engine->resume();

    constexpr int kAdded = 120;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::vector<test::TimedMessage> added = sink.of(WM_KEYFRAME_ADDED);
            for (size_t i = rootAnnounced; i < added.size(); ++i) {
                const auto index = static_cast<int32_t>(added[i].wParam);
                KeyFrame* keyFrame = engine->announcedKeyFrame(*branch, index);
                if (keyFrame == nullptr || keyFrame->sequence != branch || keyFrame->picturePath.empty())
                    mismatches.fetch_add(1);
            }
        }
    });
    for (int n = 0; n < kAdded; ++n) {
        const size_t expected = sink.count(WM_KEYFRAME_ADDED) + 1;
        engine->requestKeyFrame();
        if (!eventually([&] { return sink.count(WM_KEYFRAME_ADDED) >= expected; })) {
            ADD_FAILURE() << "key frame " << n << " was never announced";
            break;
        }
    }
    done.store(true);
    reader.join();
    ASSERT_TRUE(returns([&] { engine->pause(); }));
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(branch->keyFrames.size(), before + kAdded);
    EXPECT_EQ(engine->announcedKeyFrameCount(*branch), static_cast<int32_t>(branch->keyFrames.size()));
    EXPECT_EQ(engine->announcedKeyFrame(*branch, engine->announcedKeyFrameCount(*branch)), nullptr);
    EXPECT_EQ(engine->announcedKeyFrame(*branch, -1), nullptr);
}

}  // namespace
}  // namespace Vortiq
