#pragma once
// Helpers of the main capture window tests: a turntable source that counts its grabs, can
// give advice and fail on demand, and message boxes answered by the test.

#include <QMessageBox>
#include <QString>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/build_complete_dlg.h"
#include "app/save_progress_dlg.h"
#include "app/save_settings_dlg.h"
#include "app/vortiq_dlg.h"
#include "capture/demo_turntable_scene.h"
#include "capture/frame_pacer.h"
#include "capture/video_source.h"
#include "core/settings.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace rotalux::test {

// The demo turntable's scene at any size, with the test's hooks.
class SceneSource final : public Vortiq::VideoSource {
public:
    SceneSource(Vortiq::DemoTurntableParameters parameters, rotalux::Clock& clock, int32_t width, int32_t height,
                std::string advice = {})
        : VideoSource(kDemoTurntableDeviceId, clock),
          scene_(std::make_unique<Vortiq::DemoTurntableScene>(std::move(parameters))),
          pacer_(clock, scene_->parameters().frameIntervalMs), advice_(std::move(advice)) {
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
        const uint32_t sceneMs = pacer_.frameOffsetMs(index);
        {
            std::lock_guard lock(mutex_);
            if (restage_) {
                // The scene goes on from this frame with what the test has staged.
                Vortiq::DemoTurntableParameters parameters = scene_->parameters();
                restage_(parameters, sceneMs);
                restage_ = nullptr;
                scene_ = std::make_unique<Vortiq::DemoTurntableScene>(std::move(parameters));
            }
            frameSceneMs_ = sceneMs;
        }
        scene_->render(sceneMs, beginFrame());
        grabs_.fetch_add(1);
        return finishFrame();
    }
    bool savePicture(const std::string& path) override {
        {
            std::lock_guard lock(mutex_);
            savedSceneMs_[path] = frameSceneMs_;
        }
        return saveCurrentFrame(path);
    }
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
    // From any thread: from the next frame on the scene changes as stage says, given the scene
    // time (ms) of that frame (the user turning the turntable back, a hand opening the lid).
    void restage(std::function<void(Vortiq::DemoTurntableParameters&, uint32_t sceneMs)> stage) {
        std::lock_guard lock(mutex_);
        restage_ = std::move(stage);
    }
    // The scene time of the frame saved as the picture at path; -1 when none was.
    int64_t sceneMsOfPicture(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto found = savedSceneMs_.find(path);
        return found == savedSceneMs_.end() ? -1 : found->second;
    }
    // A copy of the scene as it is now (for pictures the test compares with).
    Vortiq::DemoTurntableParameters sceneParameters() const {
        std::lock_guard lock(mutex_);
        return scene_->parameters();
    }

private:
    mutable std::mutex mutex_;
    std::function<void(Vortiq::DemoTurntableParameters&, uint32_t)> restage_;
    std::map<std::string, uint32_t> savedSceneMs_;
    uint32_t frameSceneMs_ = 0;
    std::unique_ptr<Vortiq::DemoTurntableScene> scene_;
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

// The save dialogs answered from a script: the save settings through a function over the
// real dialog, the progress dialog run for real, the post-recording dialog not answered
// unless a step is given, and the confirmations recorded.
class ScriptedSaveDialogs final : public SaveDialogs {
public:
    int runSaveSettings(CSaveSettingsDlg& dialog) override {
        ++settingsShown;
        return settings ? settings(dialog) : Vortiq::SaveSettingsLogic::kCancel;
    }
    void runProgress(CSaveProgressDlg& dialog) override {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (captions.empty() || captions.back() != dialog.caption()) captions.push_back(dialog.caption());
        });
        watch.start(5);
        if (onProgress) QTimer::singleShot(0, &dialog, [this, &dialog] { onProgress(dialog); });
        dialog.exec();
        results.push_back(dialog.resultCode());
    }
    bool runBuildComplete(CBuildCompleteDlg& dialog) override {
        ++buildCompleteShown;
        if (buildCompleteStep == 0) return false;
        static_cast<QRadioButton*>(dialog.control(buildCompleteStep))->setChecked(true);
        dialog.clickOk();
        return true;
    }
    void confirmSave(QWidget*, const Vortiq::SaveConfirmation& info) override { confirmations.push_back(info); }

    std::function<int(CSaveSettingsDlg&)> settings;
    std::function<void(CSaveProgressDlg&)> onProgress;
    int buildCompleteStep = 0;  // the radio button's id
    int settingsShown = 0;
    int buildCompleteShown = 0;
    std::vector<QString> captions;
    std::vector<int> results;
    std::vector<Vortiq::SaveConfirmation> confirmations;
};

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The engine's timing for the demo turntable's short turns. The engine reads it when it is made,
// so this comes before the window.
inline void useShortTurnTiming(Settings& settings, int periodMs = 4000) {
    settings.setInt("Turn", "Period", periodMs);
    settings.setInt("Turn", "PeriodSampleTolerance2", 500);
    settings.setInt("Turn", "AddTurnKeyFrameSpanTime", 300);
}

// The demo turntable turning once in 4 s after half a second of standing still.
inline Vortiq::DemoTurntableParameters shortDemoTurn() {
    Vortiq::DemoTurntableParameters p;
    p.periodMs = 4000;
    p.leadInMs = 500;
    return p;
}

inline std::unique_ptr<SceneSource> shortTurnScene(Clock& clock, std::string advice = {}) {
    return std::make_unique<SceneSource>(shortDemoTurn(), clock, 640, 480, std::move(advice));
}

}  // namespace rotalux::test
