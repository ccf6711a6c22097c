#pragma once
// "Flash发布向导": the three steps of putting a Flash output on a web site, a view over
// FlashWizard (which holds every rule and text).

#include <QDialog>

#include <string>

#include "publish/flash_wizard.h"
#include "publish/ui/publish_ui_services.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Vortiq {

class CDeployFlashDlg : public QDialog {
    Q_OBJECT
public:
    // Folder form with the data folder, single-file form (starting at the code) with the
    // .swf; the other path is empty.
    CDeployFlashDlg(rotalux::Settings& settings, const std::string& dataFolderPath, const std::string& singleFilePath,
                    QWidget* parent = nullptr, OutputOpener* opener = nullptr, PublishMessages* messages = nullptr);

    const FlashWizard& wizard() const { return wizard_; }

    void goNext();
    void goPrevious();
    void copyCode();
    void openFolder();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStep();

    FlashWizard wizard_;
    PublishServices services_;
    QLabel* stepText_;
    QLabel* prompt_;
    QLabel* note_;
    QLineEdit* address_;
    QPlainTextEdit* code_;
    QPushButton* openFolder_;
    QPushButton* copyCode_;
    QPushButton* previous_;
    QPushButton* next_;
    QPushButton* cancel_;
};

}  // namespace Vortiq
