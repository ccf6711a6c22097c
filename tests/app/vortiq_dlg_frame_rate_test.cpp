// How many frames per second the engine grabs from a 1280 x 720 turntable at 30 frames per
// second, alone and with the main capture window drawing beside it: while it only previews,
// and while it records a turn. The rates are printed and kept as test properties; nothing
// is asserted about them, since the machines running the tests are shared.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/main_frame.h"
#include "app/vortiq_dlg.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

// Sanitizer builds: the software GL driver leaves allocations from code it has unloaded by
// the time leaks are checked; leak checking is off for programs that create GL contexts.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::SceneSource;
using test::waitFor;

constexpr int kWarmUpMs = 1000;
constexpr int kMeasureMs = 4000;

Vortiq::DemoTurntableParameters turntable() {
    Vortiq::DemoTurntableParameters p;
    p.periodMs = 20000;
    p.leadInMs = 0;
    return p;
}

struct Rates {
    double previewing = 0;
    double recording = 0;
};

// Grabs per second over the measuring time; wait() lets the caller's loop run meanwhile.
template <typename Wait>
double grabRate(const SceneSource& source, Wait wait) {
    wait(kWarmUpMs);
    const int64_t before = source.grabs();
    QElapsedTimer timer;
    timer.start();
    wait(kMeasureMs);
    return static_cast<double>(source.grabs() - before) * 1000.0 / static_cast<double>(timer.elapsed());
}

void prepareSettings(Settings& settings) {
    settings.setInt("Turn", "Period", 120000);
    settings.setInt("Turn", "AddTurnKeyFrameSpanTime", 1000);
    // The turn starts with the recording, so the whole measurement records a turn.
    settings.setBool("System", "MonitorTurntable", false);
}

Rates engineAlone() {
    Settings& settings = Settings::instance();
    prepareSettings(settings);
    RecordingMessageSink sink;
    SceneSource source(turntable(), RealClock::shared(), 1280, 720);
    Vortiq::System engine(&sink, settings);
    engine.pause();
    engine.attachSource(&source);
    engine.requestNewSequence();
    auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    Rates rates;
    rates.previewing = grabRate(source, sleep);
    engine.requestStartRecording();
    rates.recording = grabRate(source, sleep);
    EXPECT_GT(sink.count(WM_KEYFRAME_ADDED), 0u);
    engine.quit();
    return rates;
}

Rates engineWithWindow(int& repaints, int& keyFrames) {
    Settings& settings = Settings::instance();
    prepareSettings(settings);
    CMainFrame frame(settings);
    test::ScriptedPrompts prompts;
    SceneSource* source = nullptr;
    CVortiqDlg::Options options;
    test::ScriptedSaveDialogs unansweredSaves;
    options.prompts = &prompts;
    options.saveDialogs = &unansweredSaves;
    options.chooseSource = [&](Clock& clock) {
        auto made = std::make_unique<SceneSource>(turntable(), clock, 1280, 720);
        source = made.get();
        return made;
    };
    auto* window = new CVortiqDlg(options, &frame);
    frame.setCaptureWindow(window);
    QObject::connect(window, &CVortiqDlg::engineMessageHandled, [&](int m) {
        repaints += m == WM_NEW_PREVIEW_FRAME;
        keyFrames += m == WM_KEYFRAME_ADDED;
    });
    frame.resize(1600, 1000);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready; }));
    auto processEvents = [](int ms) { QTest::qWait(ms); };
    Rates rates;
    rates.previewing = grabRate(*source, processEvents);
    static_cast<QPushButton*>(window->control(CVortiqDlg::kRecord))->click();
    rates.recording = grabRate(*source, processEvents);
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(window->closeRequested());
    return rates;
}

TEST(VortiqDlgFrameRateTest, EngineGrabRateAloneAndWithTheWindow) {
    test::TempDataRoot root;
    const Rates alone = engineAlone();
    int repaints = 0;
    int keyFrames = 0;
    const Rates withWindow = engineWithWindow(repaints, keyFrames);
    std::printf("engine grabs per second, 1280 x 720 at 30 fps:\n"
                "  previewing: alone %.1f, with the window %.1f\n"
                "  recording a turn: alone %.1f, with the window %.1f\n"
                "  window: %d preview frames drawn, %d key frames shown\n",
                alone.previewing, withWindow.previewing, alone.recording, withWindow.recording, repaints, keyFrames);
    ::testing::Test::RecordProperty("previewing_alone", std::to_string(alone.previewing));
    ::testing::Test::RecordProperty("previewing_with_window", std::to_string(withWindow.previewing));
    ::testing::Test::RecordProperty("recording_alone", std::to_string(alone.recording));
    ::testing::Test::RecordProperty("recording_with_window", std::to_string(withWindow.recording));
    EXPECT_GT(alone.recording, 0);
    EXPECT_GT(withWindow.recording, 0);
    EXPECT_GT(repaints, 0);
    EXPECT_GT(keyFrames, 0);
}

}  // namespace
}  // namespace rotalux
