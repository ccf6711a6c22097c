// The main window's editing workflows: Ctrl+P refuses before the main animation exists,
// and stopping a turn lets the user pick the last frame, after which the frames beyond it
// are gone.

#include <gtest/gtest.h>

#include <QPushButton>

#include <map>
#include <memory>

#include "app/vortiq_dlg.h"
#include "app/vortiq_test_support.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"

// The GL driver behind the preview control keeps allocations past exit; leaks are checked in the
// programs without a GL context.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace rotalux;
using rotalux::test::SceneSource;
using rotalux::test::ScriptedPrompts;

// Picks key frame 3 as the last frame of the turn, as a user would in the preview dialog.
class PickingWorkflow final : public EditWorkflow {
public:
    void productSnapshots(Vortiq::Animation&, QWidget*) override { ++snapshotDialogs; }
    void chooseLastFrame(Vortiq::Sequence& root, QWidget*) override {
        ++lastFrameDialogs;
        shown = root.keyFrames.size();
        for (size_t i = 4; i < root.keyFrames.size(); ++i) root.keyFrames[i]->deleted = true;
    }
    int snapshotDialogs = 0;
    int lastFrameDialogs = 0;
    size_t shown = 0;
};

TEST(WindowEditWorkflow, SnapshotsNeedTheMainAnimationAndStopRemovesTheFramesAfterTheChosenOne) {
    test::TempDataRoot root;
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "Period", 120000);  // the turn goes on until Stop
    settings.setInt("Turn", "AddTurnKeyFrameSpanTime", 300);
    ManualClock clock{10000};
    ScriptedPrompts prompts;
    PickingWorkflow workflow;
    std::map<int, int> handled;
    CVortiqDlg::Options options;
    options.clock = &clock;
    options.prompts = &prompts;
    options.screenHeight = 1080;
    options.editWorkflow = &workflow;
    options.chooseSource = [&clock](Clock&) {
        return test::shortTurnScene(clock);
    };
    auto window = std::make_unique<CVortiqDlg>(options);
    QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [&](int m) { ++handled[m]; });
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));

    window->productSnapshot();
    EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(loadString(274))});
    EXPECT_EQ(workflow.snapshotDialogs, 0);

    auto* record = static_cast<QPushButton*>(window->control(CVortiqDlg::kRecord));
    record->click();
    ASSERT_TRUE(test::waitFor([&] { return handled[WM_KEYFRAME_ADDED] >= 7; }));
    record->click();  // Stop
    EXPECT_EQ(workflow.lastFrameDialogs, 1);
    EXPECT_GE(workflow.shown, 7u);
    window->engine().pause();
    EXPECT_EQ(window->engine().animation().root()->keyFrames.size(), 4u);
    window->engine().resume();

    window->productSnapshot();
    EXPECT_EQ(workflow.snapshotDialogs, 1);
    window->closeRequested();
}

}  // namespace
