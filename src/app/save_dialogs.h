#pragma once
// How the save flow shows its dialogs: modally with the real confirmation, or answered by a
// test through the dialogs' own logic and buttons.

#include <functional>
#include <optional>

#include "publish/publish_request.h"
#include "publish/save_confirmation.h"

class CBuildCompleteDlg;
class CSaveProgressDlg;
class CSaveSettingsDlg;
class QWidget;

// The image-processing buttons of the save settings dialog (button id): opens the editing
// dialog and returns the new reference size after a crop or rotation, else nullopt.
using ImageEditHook = std::function<std::optional<Vortiq::PictureSize>(int buttonId, CSaveSettingsDlg& dialog)>;

class SaveDialogs {
public:
    virtual ~SaveDialogs() = default;
    // The exit code: 1 back, 2 OK, 3 cancel.
    virtual int runSaveSettings(CSaveSettingsDlg& dialog) = 0;
    // Runs the save to its end; the dialog keeps the result code.
    virtual void runProgress(CSaveProgressDlg& dialog) = 0;
    // False when the dialog was closed without OK.
    virtual bool runBuildComplete(CBuildCompleteDlg& dialog) = 0;
    // The confirmation after a successful save.
    virtual void confirmSave(QWidget* parent, const Vortiq::SaveConfirmation& info) = 0;
};

class ModalSaveDialogs final : public SaveDialogs {
public:
    int runSaveSettings(CSaveSettingsDlg& dialog) override;
    void runProgress(CSaveProgressDlg& dialog) override;
    bool runBuildComplete(CBuildCompleteDlg& dialog) override;
    void confirmSave(QWidget* parent, const Vortiq::SaveConfirmation& info) override;
};
