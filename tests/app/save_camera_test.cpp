// Saving from the main window with a camera in photo recording, through libgphoto2 and the
// simulated camera: the photos are downloaded into the key frames in the progress dialog
// before the save settings open (which then propose the photos' size); photos still on their
// way, no photo at all and a camera that stops answering during the download (the progress
// dialog's source failure) each stop the save with their message and keep the recording.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/vortiq_dlg.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/canon_video_source.h"
#include "support/simulated_camera.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using Vortiq::SaveSettingsLogic;

constexpr const char* kSmallCamera =
    "preview_width=320\npreview_height=212\nphoto_width=640\nphoto_height=424\nphoto_delay_ms=30\n";
constexpr int kKeyFrames = 5;

QString str(int number) { return QString::fromStdString(loadString(number)); }

class SaveCameraTest : public ::testing::Test {
protected:
    // A window on the camera in photo recording whose root turn has five key frames, each
    // with a photo asked of the camera as the engine asks for one.
    std::unique_ptr<CVortiqDlg> windowWithPhotos(const std::string& cameraSetUp) {
        camera_.configure(std::string(kSmallCamera) + cameraSetUp);
        CVortiqDlg::Options options;
        options.prompts = &prompts_;
        options.saveDialogs = &saves_;
        options.screenHeight = 768;
        options.chooseSource = [](Clock&) -> std::unique_ptr<Vortiq::VideoSource> {
            auto canon = std::make_unique<Vortiq::CanonVideoSource>();
            canon->setKeyFrameMode(1);
            return canon;
        };
        auto window = std::make_unique<CVortiqDlg>(options);
        window->show();
        EXPECT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
        canon_ = dynamic_cast<Vortiq::CanonVideoSource*>(window->source());
        EXPECT_NE(canon_, nullptr);
        if (canon_ == nullptr) return window;
        window->engine().pause();
        Vortiq::Animation& animation = window->engine().animation();
        Vortiq::Sequence& root = *animation.root();
        root.triggerType = Vortiq::Sequence::kClockwise;
        for (int i = 0; i < kKeyFrames; ++i) {
            const std::string path = root_.file("keyframe_" + std::to_string(i) + ".JPG");
            EXPECT_TRUE(canon_->savePicture(path)) << canon_->lastFailure();
            animation.addKeyFrame(animation.makeKeyFrame(path, &root));
        }
        window->engine().setModified(true);
        window->engine().resume();
        return window;
    }

    std::vector<std::string> keyFramePaths(CVortiqDlg& window) {
        window.engine().pause();
        std::vector<std::string> paths;
        for (const auto& k : window.engine().animation().keyFrames()) paths.push_back(k->currentPicturePath());
        window.engine().resume();
        return paths;
    }

    test::TempDataRoot root_;
    test::SimulatedCamera camera_{root_.path(), kSmallCamera};
    test::ScriptedPrompts prompts_;
    test::ScriptedSaveDialogs saves_;
    Vortiq::CanonVideoSource* canon_ = nullptr;
};

TEST_F(SaveCameraTest, PhotosAreDownloadedBeforeTheSettingsWhichProposeThePhotosSize) {
    auto window = windowWithPhotos("");
    ASSERT_NE(canon_, nullptr);
    int32_t proposedWidth = 0, proposedHeight = 0;
    const fs::path set = fs::path(root_.path()) / "out" / "set";
    saves_.settings = [&](CSaveSettingsDlg& dialog) {
        static_cast<QRadioButton*>(dialog.control(CSaveSettingsDlg::kPictures))->click();
        proposedWidth = dialog.logic().width();
        proposedHeight = dialog.logic().height();
        static_cast<QLineEdit*>(dialog.control(CSaveSettingsDlg::kPath))->setText(QString::fromStdString(set.string()));
        dialog.clickOk();
        return dialog.result();
    };
    // A picture of the download's progress dialog, for a person to look at.
    saves_.onProgress = [&](CSaveProgressDlg& dialog) {
        if (saves_.results.empty())
            dialog.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/save_download_dlg.png"));
    };
    window->save();
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0].toStdString();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    // The download and the save, each in the progress dialog.
    EXPECT_EQ(saves_.results, (std::vector<int>{CSaveProgressDlg::kResultSuccess, CSaveProgressDlg::kResultSuccess}));
    EXPECT_EQ(saves_.captions.front(), str(152));
    EXPECT_EQ(proposedWidth, 640) << "the photos' size, not the live view's";
    EXPECT_EQ(proposedHeight, 424);
    for (const std::string& path : keyFramePaths(*window)) {
        RgbImage photo;
        ASSERT_TRUE(codecs::loadPicture(path, photo)) << path;
        EXPECT_EQ(photo.size(), (ImageSize{640, 424})) << path;
    }
    RgbImage saved;
    ASSERT_TRUE(codecs::loadPicture((set / "pictures" / "0.jpg").string(), saved));
    EXPECT_EQ(saved.size(), (ImageSize{640, 424}));
    EXPECT_EQ(canon_->pendingPathCount(), 0u);
    EXPECT_TRUE(camera_.card().empty());
}

TEST_F(SaveCameraTest, MissingPhotosStopTheSaveWithTheirMessageAndKeepTheLists) {
    struct Case {
        const char* setUp;
        int message;
        size_t received;
    };
    // Three of five photos arrived: save later; none at all: the download failed.
    for (const Case c : {Case{"photos_delivered=3\n", 281, 3}, Case{"photos_delivered=0\n", 193, 0}}) {
        SCOPED_TRACE(c.message);
        prompts_ = {};
        saves_.settingsShown = 0;
        saves_.results.clear();
        auto window = windowWithPhotos(c.setUp);
        ASSERT_NE(canon_, nullptr);
        ASSERT_TRUE(waitFor([&] { return canon_->receivedItemCount() >= c.received; }, 10000));
        window->save();
        EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(c.message)});
        EXPECT_EQ(saves_.results, std::vector<int>{CSaveProgressDlg::kResultFailure});
        EXPECT_EQ(saves_.settingsShown, 0);
        EXPECT_EQ(canon_->pendingPathCount(), size_t(kKeyFrames));
        EXPECT_EQ(canon_->receivedItemCount(), c.received);
        EXPECT_EQ(window->source(), canon_) << "the camera is fine; only photos are missing";
        window->engine().pause();
        EXPECT_TRUE(window->engine().isModified());
        EXPECT_EQ(window->engine().animation().keyFrames().size(), size_t(kKeyFrames));
        window->engine().resume();

        // The rest arrive: the next save downloads everything.
        if (c.received > 0) {
            camera_.configure(kSmallCamera);
            prompts_ = {};
            window->save();
            EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0].toStdString();
            EXPECT_EQ(saves_.settingsShown, 1);
            for (const std::string& path : keyFramePaths(*window)) EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
        window->closeRequested();
        window.reset();
    }
}

TEST_F(SaveCameraTest, ACameraThatStopsAnsweringDuringTheDownloadIsASourceFailure) {
    auto window = windowWithPhotos("");
    ASSERT_NE(canon_, nullptr);
    ASSERT_TRUE(waitFor([&] { return canon_->receivedItemCount() == size_t(kKeyFrames); }, 10000));
    // Pulled while the engine stands still, so that the download is the first to meet it.
    window->engine().pause();
    camera_.unplug();
    prompts_.answers = {QMessageBox::Cancel};  // keep the recording when asked to save it
    window->save();
    EXPECT_EQ(saves_.results, std::vector<int>{CSaveProgressDlg::kResultSourceFailed});
    EXPECT_EQ(saves_.settingsShown, 0);
    // Answered as the engine's failure message once the save has ended, and only once.
    ASSERT_TRUE(waitFor([&] { return window->source() == nullptr; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(181)});
    EXPECT_EQ(prompts_.questions, std::vector<QString>{str(187)});
    window->engine().pause();
    EXPECT_EQ(window->engine().animation().keyFrames().size(), size_t(kKeyFrames));
    EXPECT_TRUE(window->engine().isModified());
    window->engine().resume();
    // The photos stay on the card for the user: none was deleted before it was saved.
    EXPECT_EQ(camera_.card().size(), size_t(kKeyFrames));
}

TEST_F(SaveCameraTest, AFailureTheEngineMetFirstIsAnsweredOnceAndNoDownloadStarts) {
    auto window = windowWithPhotos("");
    ASSERT_NE(canon_, nullptr);
    // The engine meets the pulled cable and lets go of the camera; its message waits in the
    // queue while the user's Save runs.
    camera_.unplug();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window->engine().source() != nullptr && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(window->engine().source(), nullptr);
    prompts_.answers = {QMessageBox::Cancel};
    window->save();
    EXPECT_TRUE(saves_.results.empty()) << "no download from a camera already given up";
    ASSERT_TRUE(waitFor([&] { return window->source() == nullptr; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(181)});
    window->engine().pause();
    EXPECT_EQ(window->engine().animation().keyFrames().size(), size_t(kKeyFrames));
    window->engine().resume();
}

}  // namespace
}  // namespace rotalux
