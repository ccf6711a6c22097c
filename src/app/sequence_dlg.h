#pragma once
// The branch editor "分支动画": a thin view over SequenceWizard. It shows the key-frame strip,
// the preview (the chosen start picture, the live picture under the semi-transparent start
// picture, the live picture while recording, the recorded branch with its zone), the step's
// prompt and the controls of each step. While it is open it is the engine's owner window and
// the source's viewer window; the caller takes both back when it has closed.

#include <QDialog>
#include <QPixmap>

#include <memory>

#include "app/sequence_wizard.h"
#include "core/frame_image.h"
#include "ui/dialog_services.h"

class COpenGLControl;
class CThumbnailStrip;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QtMessageSink;

namespace Vortiq {
class Sequence;
class System;
class VideoSource;
}  // namespace Vortiq

class CSequenceDlg : public QDialog {
    Q_OBJECT
public:
    CSequenceDlg(Vortiq::System& engine, Vortiq::VideoSource* source, rotalux::Settings& settings,
                 QWidget* parent = nullptr, int previewWidth = 640, int previewHeight = 480,
                 MessagePresenter* messages = nullptr);
    ~CSequenceDlg() override;

    // A new branch (step 1) or the given branch recorded again (step 2); then exec().
    void beginNew();
    void beginAgain(Vortiq::Sequence& branch);

    rotalux::SequenceWizard& wizard() { return *wizard_; }
    COpenGLControl& preview() { return *preview_; }
    // The last live picture from the source (under the start picture in step 2).
    const rotalux::RgbImage& livePicture() const { return live_; }

    void accept() override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void updateControls();
    void paintPreview(COpenGLControl& control);
    void refreshStrip();
    void stepSelection(int by);
    void loadExamples();
    void takeLiveFrame();
    void showWarning(const rotalux::WizardWarning& warning);
    void onNext();
    void attachViewer(bool attach);

    Vortiq::System& engine_;
    Vortiq::VideoSource* source_;
    rotalux::Settings& settings_;
    DialogServices services_;
    std::unique_ptr<QtMessageSink> sink_;
    std::unique_ptr<rotalux::SequenceWizard> wizard_;
    int previewWidth_;
    int previewHeight_;
    double scale_ = 1.0;
    rotalux::RgbImage live_;
    rotalux::RgbImage greyPicture_;
    rotalux::RgbImage overlay_;
    QPixmap examples_[2];
    int exampleIndex_ = -1;  // the example shown in step 4; -1 without example pictures

    QLabel* prompt_ = nullptr;
    CThumbnailStrip* strip_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* nextPicture_ = nullptr;
    QLabel* example_ = nullptr;
    COpenGLControl* preview_ = nullptr;
    QRadioButton* mergeChoice_ = nullptr;
    QRadioButton* branchChoice_ = nullptr;
    QGroupBox* properties_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLabel* zoneLabel_ = nullptr;
    QComboBox* trigger_ = nullptr;
    QPushButton* addPicture_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QTimer* playTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};
