// The save settings dialog's picture editing buttons, opened from the main window after a
// recorded turn: the editing dialogs run on the key frames the save would publish, and a
// crop's new picture size reaches the dialog's width/height.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <memory>

#include "app/save_settings_dlg.h"
#include "app/vortiq_dlg.h"
#include "app/vortiq_test_support.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "edit/adjust_session.h"
#include "edit/ui/edit_dlg.h"
#include "edit/ui/edit_dlg_base.h"
#include "edit/ui/edit_workflow_dialogs.h"
#include "support/temp_data_root.h"

// The GL driver behind the preview control keeps allocations past exit; leaks are checked in the
// programs without a GL context.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace rotalux;
using Vortiq::SaveSettingsLogic;

// Runs answer on the modal dialog the next click opens, once it is up.
void whenModalOpens(std::function<void(QWidget&)> answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || qobject_cast<CSaveSettingsDlg*>(modal)) return;
        timer->stop();
        timer->deleteLater();
        answer(*modal);
    });
    timer->start(20);
}

TEST(SavePictureEdit, ButtonsEditTheExportFramesAndCropResizesTheOutput) {
    test::TempDataRoot root;
    Settings& settings = Settings::instance();
    test::useShortTurnTiming(settings);
    ManualClock clock{10000};
    test::ScriptedPrompts prompts;
    test::ScriptedSaveDialogs saves;
    CEditWorkflow workflow;
    std::map<int, int> handled;
    CVortiqDlg::Options options;
    options.clock = &clock;
    options.prompts = &prompts;
    options.saveDialogs = &saves;
    options.editWorkflow = &workflow;
    options.screenHeight = 768;
    options.chooseSource = [&clock](Clock&) {
        return test::shortTurnScene(clock);
    };
    auto window = std::make_unique<CVortiqDlg>(options);
    QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [&](int m) { ++handled[m]; });
    window->resize(1366, 740);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
    static_cast<QPushButton*>(window->control(CVortiqDlg::kRecord))->click();
    ASSERT_TRUE(test::waitFor([&] { return handled[WM_TURN_FINISHED] == 1; }));

    window->engine().pause();
    window->engine().animation().root()->triggerType = Vortiq::Sequence::kClockwise;
    window->engine().resume();

    size_t adjusted = 0;
    bool adjustOpened = false;
    int32_t widthAfterCrop = 0;
    int32_t heightAfterCrop = 0;
    Vortiq::KeyFrame* firstRootFrame = nullptr;
    saves.settings = [&](CSaveSettingsDlg& dialog) {
        firstRootFrame = window->engine().animation().root()->outputKeyFrames().front();
        dialog.logic().setRootFrames(3);
        dialog.logic().setKeepAspect(true);
        dialog.showLogic();

        whenModalOpens([&](QWidget& modal) {
            if (auto* adjust = qobject_cast<CEditDlg*>(&modal)) {
                adjustOpened = true;
                adjusted = adjust->session().keyFrames().size();
                EXPECT_EQ(adjust->session().keyFrames().front(), firstRootFrame);
            }
            static_cast<QDialog&>(modal).reject();
        });
        static_cast<QPushButton*>(dialog.control(CSaveSettingsDlg::kAdjust))->click();

        whenModalOpens([&](QWidget& modal) {
            auto* crop = qobject_cast<CCropDlg*>(&modal);
            ASSERT_NE(crop, nullptr);
            crop->setBoxes(0, 0, 320, 320);
            crop->accept();
        });
        static_cast<QPushButton*>(dialog.control(CSaveSettingsDlg::kCrop))->click();
        dialog.logic().editWidth(400);
        widthAfterCrop = dialog.logic().width();
        heightAfterCrop = dialog.logic().height();
        return int(SaveSettingsLogic::kCancel);
    };
    window->save();
    ASSERT_EQ(saves.settingsShown, 1) << (prompts.warnings.empty() ? "" : prompts.warnings[0].toStdString());

    EXPECT_TRUE(adjustOpened);
    // The three chosen root frames of the recorded turn, which has no branch or snapshot.
    EXPECT_EQ(adjusted, 3u);
    // The pictures are square after the crop, so the kept ratio makes the height the width.
    EXPECT_EQ(widthAfterCrop, 400);
    EXPECT_EQ(heightAfterCrop, 400);
}

}  // namespace
