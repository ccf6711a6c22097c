#pragma once
// The confirmation after a successful save: opens the output's folder, plays the result,
// and for Flash opens the publishing wizard. Every opening also makes the program's .swf
// player the user's handler of .swf files.
//
// The save workflow calls showSaveConfirmation() at the end of a successful save, with
// SaveConfirmation::forSave(settings, type, outputPath).

#include <QDialog>

#include <functional>

#include "publish/save_confirmation.h"
#include "publish/ui/publish_ui_services.h"

class QPushButton;
class QLabel;

namespace rotalux {
class Settings;
}

namespace Vortiq {

class CSaveOkDlg : public QDialog {
    Q_OBJECT
public:
    // Opens the wizard modally; replaced by tests.
    using WizardRunner = std::function<void(QWidget* parent, const WizardTarget& target)>;

    CSaveOkDlg(rotalux::Settings& settings, SaveConfirmation info, QWidget* parent = nullptr,
               OutputOpener* opener = nullptr, PublishMessages* messages = nullptr);

    const SaveConfirmation& info() const { return info_; }
    void setWizardRunner(WizardRunner runner) { runWizard_ = std::move(runner); }

    void openFolder();
    void play();
    void openWizard();

private:
    rotalux::Settings& settings_;
    SaveConfirmation info_;
    PublishServices services_;
    WizardRunner runWizard_;
};

// Shows the confirmation modally with the real desktop services; returns the dialog's
// result (QDialog::Accepted when closed with OK).
int showSaveConfirmation(QWidget* parent, const SaveConfirmation& info);

}  // namespace Vortiq
