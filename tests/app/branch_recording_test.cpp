// A branch recorded as a user records one, through the main window and the branch editor with
// the demo turntable: the root turn, "insert a branch" chosen after it, the start key frame
// chosen, the turntable turned back until the live picture matches the semi-transparent start
// picture, the hand step recording the lid that a hand opens, the pictures kept as an
// independent branch with a zone and "向上移动", and the animation saved as Pictures. The saved
// data file holds the branch and reads back into the same file; the Flash output carries it.
// The saved set is kept for the browser test that plays the branch in the published outputs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/sequence_dlg.h"
#include "app/vortiq_dlg.h"
#include "capture/frame_analyser.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "publish/flash_builder.h"
#include "storage/animation_serializer.h"
#include "storage/xml_animation_loader.h"
#include "support/temp_data_root.h"
#include "ui/opengl_control.h"
#include "vortiq_test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

QString str(int number) { return QString::fromStdString(loadString(number)); }

void screenshot(QWidget& widget, const char* name) {
    EXPECT_TRUE(widget.grab().save(QCoreApplication::applicationDirPath() + "/" + name)) << name;
}

// Mean absolute difference per channel value between two pictures of one size.
double meanDifference(const RgbImage& a, const RgbImage& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double total = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const Rgb8 p = a.at(x, y), q = b.at(x, y);
            total += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    return total / (3.0 * a.width * a.height);
}

// The mug held at turns with its lid shut or open, without a hand, noise or flicker.
RgbImage heldMug(Vortiq::DemoTurntableParameters parameters, double turns, bool lidOpen, int32_t width, int32_t height) {
    parameters.holdFromMs = 0;
    parameters.holdTurns = turns;
    parameters.hands.clear();
    parameters.lidOpensAtMs = lidOpen ? 0 : -1;
    parameters.lidOpeningMs = 0;
    parameters.noiseAmplitude = 0;
    parameters.flickerAmplitude = 0;
    Vortiq::DemoTurntableScene scene(parameters);
    RgbImage picture;
    picture.resize(width, height);
    scene.render(100000, picture);
    return picture;
}

// The saved set, left beside the test program for the browser test that publishes it through
// the command line and plays its branch (the ctest fixture recorded_branch_set).
void keepForTheBrowserTest(const fs::path& set) {
    const fs::path kept = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "recorded_branch_set";
    std::error_code error;
    fs::remove_all(kept, error);
    fs::copy(set, kept, fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << "cannot copy the saved set to " << kept << ": " << error.message();
}

template <typename Widget>
Widget* findByText(QWidget& parent, const char* text) {
    for (Widget* widget : parent.findChildren<Widget*>())
        if (widget->text() == QString::fromUtf8(text)) return widget;
    return nullptr;
}

class BranchRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useShortTurnTiming(settings_);
        settings_.setInt("App", "InsertRootSequence", 1);
        // After the turn the post-recording dialog answers "insert a branch".
        saves_.buildCompleteStep = CBuildCompleteDlg::kInsertBranch;
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.saveDialogs = &saves_;
        options.screenHeight = 768;
        options.chooseSource = [this](Clock&) {
            auto source = test::shortTurnScene(clock_);
            scene_ = source.get();
            return source;
        };
        window_ = std::make_unique<CVortiqDlg>(options);
        QObject::connect(window_.get(), &CVortiqDlg::engineMessageHandled, [this](int m) { ++handled_[m]; });
        window_->resize(1366, 740);
        window_->show();
        ASSERT_TRUE(waitFor([&] { return window_->state() == CaptureState::Ready && window_->logic().currentSequence(); }));
    }

    // The branch editor answered as a user would; returns its result.
    int recordLidBranch(CSequenceDlg& editor) {
        editor.show();
        SequenceWizard& wizard = editor.wizard();
        EXPECT_LE(editor.width(), 1366);
        EXPECT_LE(editor.height(), 768);
        // Step 1: the fourth root key frame, chosen with the arrow keys.
        for (int n = 0; n < kStart; ++n) QTest::keyClick(&editor, Qt::Key_Right);
        EXPECT_EQ(wizard.chosenStart(), kStart);
        QTest::qWait(200);
        screenshot(editor, "branch_recording_step1.png");

        // Step 2: the user turns the turntable back until the live picture lies under the
        // semi-transparent start picture.
        QTest::keyClick(&editor, Qt::Key_N);
        EXPECT_EQ(wizard.step(), 2);
        Vortiq::KeyFrame* start = wizard.startKeyFrame();
        if (start == nullptr) return QDialog::Rejected;
        const int64_t startMs = scene_->sceneMsOfPicture(start->picturePath);
        EXPECT_GE(startMs, 0);
        const Vortiq::DemoTurntableParameters parameters = scene_->sceneParameters();
        startTurns_ = Vortiq::DemoTurntableScene(parameters).turnsAt(static_cast<uint32_t>(startMs));
        Vortiq::ByteImage map;
        const auto aligned = [&] {
            const RgbImage& live = editor.livePicture();
            return start->loadPixels() && Vortiq::FrameAnalyser::isUnchanged(live, start->picture, 15, 25, map);
        };
        QTest::qWait(300);
        EXPECT_FALSE(aligned()) << "the turntable has turned on since the start picture";
        screenshot(editor, "branch_recording_step2_before.png");
        const double turns = startTurns_;
        scene_->restage([turns](Vortiq::DemoTurntableParameters& p, uint32_t now) {
            p.holdFromMs = now;
            p.holdTurns = turns;
        });
        if (!waitFor(aligned)) {
            ADD_FAILURE() << "the live picture never matched the start picture";
            return QDialog::Rejected;
        }
        QTest::qWait(200);
        screenshot(editor, "branch_recording_step2.png");

        // Step 3: pictures added automatically; the first is the start view, the next one
        // the lid a hand opens, taken once the hand has gone and the picture is still.
        QTest::keyClick(&editor, Qt::Key_N);
        EXPECT_EQ(wizard.step(), 3);
        QCheckBox* automatic = findByText<QCheckBox>(editor, "自动添加画面");
        if (automatic == nullptr) return QDialog::Rejected;
        automatic->click();
        EXPECT_TRUE(wizard.automatic());
        EXPECT_FALSE(findByText<QPushButton>(editor, "添加画面")->isVisible());
        if (!waitFor([&] { return wizard.branchPictureCount() >= 1; })) return QDialog::Rejected;
        scene_->restage([](Vortiq::DemoTurntableParameters& p, uint32_t now) {
            p.hands = {{now + 300, 2500, Vortiq::ImageEdge::Right}};
            p.lidOpensAtMs = now + 1200;
            p.lidOpeningMs = 600;
        });
        if (!waitFor([&] { return wizard.branchPictureCount() >= 2; })) {
            ADD_FAILURE() << "the hand's change was never recorded";
            return QDialog::Rejected;
        }
        QTest::qWait(300);
        EXPECT_EQ(wizard.branchPictureCount(), 2) << "one picture for one change";
        screenshot(editor, "branch_recording_step3.png");

        // Step 4: an independent branch, its description, a zone dragged on the preview and
        // the drag-up trigger.
        QTest::keyClick(&editor, Qt::Key_N);
        EXPECT_EQ(wizard.step(), 4);
        findByText<QRadioButton>(editor, "生成独立的子动画，用户触发才播放")->click();
        EXPECT_FALSE(settings_.getBool("App", "InsertRootSequence", true));
        editor.findChild<QLineEdit*>()->setText(QStringLiteral("  盖子打开 "));
        QTest::mousePress(&editor.preview(), Qt::LeftButton, {}, QPoint(300, 260));
        QTest::mouseMove(&editor.preview(), QPoint(180, 120));
        QTest::mouseRelease(&editor.preview(), Qt::LeftButton, {}, QPoint(180, 120));
        auto* trigger = editor.findChild<QComboBox*>();
        EXPECT_EQ(trigger->itemText(Vortiq::Sequence::kTriggerUp), str(177));
        trigger->setCurrentIndex(Vortiq::Sequence::kTriggerUp);
        QTest::qWait(200);
        screenshot(editor, "branch_recording_step4.png");
        editor.accept();
        return editor.result();
    }

    static constexpr int kStart = 3;
    test::TempDataRoot root_;
    Settings& settings_ = Settings::instance();
    ManualClock clock_{10000};
    test::ScriptedPrompts prompts_;
    test::ScriptedSaveDialogs saves_;
    std::map<int, int> handled_;
    test::SceneSource* scene_ = nullptr;
    double startTurns_ = 0;
    std::unique_ptr<CVortiqDlg> window_;
};

TEST_F(BranchRecordingTest, LidOpenedByHandIsKeptAsABranchSavedAndReadBack) {
    int editorResult = -1;
    window_->runBranchEditor = [&](CSequenceDlg& editor) { return editorResult = recordLidBranch(editor); };
    static_cast<QPushButton*>(window_->control(CVortiqDlg::kRecord))->click();
    ASSERT_TRUE(waitFor([&] { return editorResult != -1; }, 120000)) << "the editor never opened after the turn";
    ASSERT_EQ(editorResult, QDialog::Accepted);
    EXPECT_EQ(saves_.buildCompleteShown, 1);
    EXPECT_TRUE(prompts_.warnings.empty());

    Vortiq::System& engine = window_->engine();
    engine.pause();
    Vortiq::Sequence* root = engine.animation().root();
    ASSERT_EQ(engine.animation().sequences().size(), 2u);
    Vortiq::Sequence* branch = engine.animation().sequences()[1].get();
    EXPECT_EQ(window_->logic().currentSequence(), branch) << "the new branch is selected";
    EXPECT_EQ(branch->parentKeyFrame, root->keyFrames[kStart]);
    EXPECT_EQ(branch->name, "盖子打开");
    EXPECT_EQ(branch->triggerType, Vortiq::Sequence::kTriggerUp);
    EXPECT_EQ(branch->zone, (Vortiq::Zone{180, 120, 300, 260}));
    ASSERT_EQ(branch->keyFrames.size(), 2u);
    // The branch: the start view, then the open lid without the hand.
    const Vortiq::DemoTurntableParameters parameters = scene_->sceneParameters();
    const RgbImage shut = heldMug(parameters, startTurns_, false, 640, 480);
    const RgbImage open = heldMug(parameters, startTurns_, true, 640, 480);
    ASSERT_TRUE(branch->keyFrames[0]->loadPixels());
    ASSERT_TRUE(branch->keyFrames[1]->loadPixels());
    EXPECT_LT(meanDifference(branch->keyFrames[0]->picture, shut), meanDifference(branch->keyFrames[0]->picture, open));
    EXPECT_LT(meanDifference(branch->keyFrames[1]->picture, open), meanDifference(branch->keyFrames[1]->picture, shut));
    engine.resume();

    // Saved as Pictures.
    const fs::path set = fs::path(root_.path()) / "out" / "lid";
    saves_.settings = [&](CSaveSettingsDlg& dialog) {
        static_cast<QRadioButton*>(dialog.control(CSaveSettingsDlg::kPictures))->click();
        static_cast<QLineEdit*>(dialog.control(CSaveSettingsDlg::kPath))->setText(QString::fromStdString(set.string()));
        dialog.clickOk();
        return dialog.result() == Vortiq::SaveSettingsLogic::kOk ? int(Vortiq::SaveSettingsLogic::kOk)
                                                                   : int(Vortiq::SaveSettingsLogic::kCancel);
    };
    window_->save();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front().toStdString();
    const std::string data = test::readTextFile((set / "animationData.xml").string());
    EXPECT_NE(data.find("name=\"盖子打开\""), std::string::npos) << data;
    EXPECT_NE(data.find("triggerType=\"up\""), std::string::npos) << data;
    EXPECT_NE(data.find("zone_x=\"180\""), std::string::npos) << data;
    EXPECT_NE(data.find("zone_width=\"120\""), std::string::npos) << data;
    keepForTheBrowserTest(set);

    // Read back: the same animation, which writes the same data file again.
    Vortiq::Animation loaded(Vortiq::KeyFrameFolders::from(settings_));
    std::string folder = set.string(), fileName = "animationData.xml";
    ASSERT_TRUE(Vortiq::XmlAnimationLoader(settings_, loaded, folder, fileName).load());
    ASSERT_EQ(loaded.sequences().size(), 2u);
    const Vortiq::Sequence& readBranch = *loaded.sequences()[1];
    EXPECT_EQ(readBranch.name, branch->name);
    EXPECT_EQ(readBranch.triggerType, branch->triggerType);
    EXPECT_EQ(readBranch.zone, branch->zone);
    EXPECT_EQ(readBranch.previewWidth, branch->previewWidth);
    EXPECT_EQ(readBranch.previewHeight, branch->previewHeight);
    EXPECT_EQ(readBranch.keyFrames.size(), 2u);
    for (const Vortiq::KeyFrame* keyFrame : readBranch.keyFrames) EXPECT_TRUE(fs::is_regular_file(keyFrame->picturePath));
    const fs::path again = fs::path(root_.path()) / "out" / "again";
    fs::create_directories(again);
    Vortiq::AnimationSerializer writer(settings_, "Pictures");
    ASSERT_TRUE(writer.writeAnimationData(Vortiq::AnimationSerializer::collectExportFrames(loaded), loaded.sequences(),
                                          again.string()));
    EXPECT_EQ(test::readTextFile((again / "animationData.xml").string()), data);

    // The Flash output carries the branch with its zone and trigger for its player (the
    // player itself is built by the ActionScript toolchain; a stand-in file here).
    const std::string program = root_.path() + "/program";
    ASSERT_TRUE(test::writeTextFile(program + "/Flash/Preview/PreviewVir3OZodudi.swf", "player"));
    Settings flashSettings(root_.path() + "/flash-data", program);
    engine.pause();
    const fs::path flash = fs::path(root_.path()) / "out" / "flash" / "lid";
    std::string error;
    ASSERT_TRUE(Vortiq::FlashBuilder(flashSettings).build(flash.string(), engine.animation().sequences(),
                                                           engine.animation().snapshots(), &error))
        << error;
    engine.resume();
    const std::string flashData = test::readTextFile((flash / "animationData.xml").string());
    EXPECT_NE(flashData.find("triggerType=\"up\""), std::string::npos) << flashData;
    // The zone in the Flash pictures' size (480 x 360 against the 640 x 480 preview).
    EXPECT_NE(flashData.find("preview_width=\"480\" preview_height=\"360\" zone_x=\"135\" zone_y=\"90\" "
                             "zone_width=\"90\" zone_height=\"105\""),
              std::string::npos)
        << flashData;
    EXPECT_TRUE(fs::is_regular_file(flash / "subsequences_thumbnail.jpg"));
    EXPECT_EQ(flashSettings.getInt("Flash", "HasSubsequence", 0), 1);
}

}  // namespace
}  // namespace rotalux
