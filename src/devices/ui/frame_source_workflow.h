#pragma once
// Choosing the frame source as a whole: the source selection, then the camera settings for
// a live source or the import loaded into the engine, each "< 上一步" leading back. The
// main window runs it at start-up, after a source failure and on its own "< 上一步".

#include <cstdint>
#include <memory>
#include <string>

#include "ui/source_workflow.h"
#include "ui/dialog_services.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {
class FrameSourceFactory;
}

class CSelectCameraDlg;

class CFrameSourceWorkflow final : public SourceWorkflow {
public:
    struct Options {
        rotalux::Settings* settings = nullptr;        // the process-wide one when null
        Vortiq::FrameSourceFactory* factory = nullptr;  // the system's webcams when null
        MessagePresenter* messages = nullptr;         // message boxes when null
        FileChooser* files = nullptr;                 // file dialogs when null
        int32_t screenHeight = 0;                     // the primary screen's when 0
        int32_t screenWidth = 0;                      // the primary screen's when 0
    };

    CFrameSourceWorkflow();
    explicit CFrameSourceWorkflow(Options options);
    ~CFrameSourceWorkflow() override;

    Choice chooseFrameSource(Vortiq::System& engine, rotalux::MessageSink* owner, QWidget* parent,
                             const ImportSteps& steps) override;
    Choice previousStep(Vortiq::System& engine, rotalux::MessageSink* owner, Vortiq::VideoSource* current,
                        QWidget* parent, const ImportSteps& steps) override;

    // The input type may be switched until the first Next of the source selection.
    bool maySwitchInputType() const { return maySwitchInputType_; }

private:
    enum class Step { back, cancelled, done };

    // The source selection and what follows it, until the user is done or cancels.
    Choice chooseFromSelection(Vortiq::System& engine, Vortiq::VideoSource* given, QWidget* parent,
                               const ImportSteps& steps);
    // The camera settings step for a source; its exit code.
    int setUpCamera(Vortiq::System& engine, Vortiq::VideoSource* source, QWidget* parent);
    // Loads the dialog's import into the engine and runs the steps after it.
    Step loadImport(Vortiq::System& engine, const CSelectCameraDlg& dialog, QWidget* parent, const ImportSteps& steps);
    void rememberDevice(Vortiq::VideoSource* source);

    rotalux::Settings& settings_;
    std::unique_ptr<Vortiq::FrameSourceFactory> ownFactory_;
    Vortiq::FrameSourceFactory* factory_;
    DialogServices services_;
    int32_t screenHeight_;
    int32_t screenWidth_;
    bool maySwitchInputType_ = true;
};
