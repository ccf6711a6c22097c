#pragma once
// Helpers of the main capture window tests: a turntable source that counts its grabs, can
// give advice and fail on demand, and message boxes answered by the test.

#include <QMessageBox>
#include <QString>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/vortiq_dlg.h"
#include "capture/demo_turntable_scene.h"
#include "capture/frame_pacer.h"
#include "capture/video_source.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace rotalux::test {

// The demo turntable's scene at any size, with the test's hooks.
class SceneSource final : public Vortiq::VideoSource {
public:
    SceneSource(Vortiq::DemoTurntableParameters parameters, rotalux::Clock& clock, int32_t width, int32_t height,
                std::string advice = {})
        : VideoSource(kDemoTurntableDeviceId, clock), scene_(std::move(parameters)),
          pacer_(clock, scene_.parameters().frameIntervalMs), advice_(std::move(advice)) {
        width_ = width;
        height_ = height;
        pacer_.start();
    }

    std::string openFailureHint() override { return {}; }
    std::string tooFewPicturesAdvice() override { return advice_; }
    bool open() override { return true; }
    bool isReady() override { return true; }
    bool deviceName(std::string& name) override {
        name = "scene";
        return true;
    }
    bool hasEnded() const override { return ended_.load(); }
    bool grabFrame() override {
        if (ended_.load()) return false;
        if (failing_.load()) return recordError(failCode_.load());
        const int64_t index = pacer_.waitForNextFrame();
        scene_.render(pacer_.frameOffsetMs(index), beginFrame());
        grabs_.fetch_add(1);
        return finishFrame();
    }
    bool savePicture(const std::string& path) override { return saveCurrentFrame(path); }
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override {
        sizes = {{width_, height_}};
    }

    // From any thread: every later grab fails with this error record.
    void failWith(int32_t code) {
        failCode_.store(code);
        failing_.store(true);
    }
    // From any thread: the frames run out, as at the end of a played video.
    void endOfVideo() { ended_.store(true); }
    int64_t grabs() const { return grabs_.load(); }

private:
    Vortiq::DemoTurntableScene scene_;
    Vortiq::FramePacer pacer_;
    std::string advice_;
    std::atomic<bool> failing_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int32_t> failCode_{0};
    std::atomic<int64_t> grabs_{0};
};

// Message boxes answered from a script; an unscripted question gets its default button.
class ScriptedPrompts final : public CVortiqDlg::Prompts {
public:
    QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton defaultButton) override {
        questions.push_back(text);
        if (answers.empty()) return defaultButton;
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void warn(const QString& text) override { warnings.push_back(text); }
    void inform(const QString& text) override { informations.push_back(text); }

    std::deque<QMessageBox::StandardButton> answers;
    std::vector<QString> questions;
    std::vector<QString> warnings;
    std::vector<QString> informations;
};

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace rotalux::test
