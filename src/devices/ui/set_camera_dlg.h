#pragma once
// The camera settings step ("摄像头设置" / "设置相机"): the chosen source's live picture
// with the centre cross, the advice for camera and lighting, and the device's own settings.
// Modal; exit code 1 previous, 2 next, 3 cancel. The B and N keys act as Previous and Next;
// Esc never closes it.
//
// While open the dialog drives the engine with the source attached; when it ends the engine
// is paused without a source and the caller attaches it again with its own owner.

#include <QDialog>

#include <cstdint>
#include <memory>

#include "core/frame_image.h"
#include "ui/dialog_services.h"

class COpenGLControl;
class QLabel;
class QPushButton;
class QtMessageSink;

namespace rotalux {
class Settings;
}

namespace Vortiq {
class System;
class VideoSource;
}  // namespace Vortiq

class CSetCameraDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kSteps = 1030,
        kMessageArea = 1001,
        kWebcamSettings = 1012,
        kCameraSettings = 1114,
        kPrevious = 1031,
        kNext = 1032,
        kCancel = 1034,
    };
    enum ExitCode : int { kExitPrevious = 1, kExitNext = 2, kExitCancel = 3 };

    struct Options {
        rotalux::Settings* settings = nullptr;  // the process-wide one when null
        Vortiq::System* engine = nullptr;       // required
        Vortiq::VideoSource* source = nullptr;  // may be null or not ready; not owned
        MessagePresenter* messages = nullptr;   // message boxes when null
        int32_t screenHeight = 0;               // the primary screen's available height when 0
        int32_t screenWidth = 0;                // the primary screen's available width when 0
    };

    explicit CSetCameraDlg(Options options, QWidget* parent = nullptr);
    ~CSetCameraDlg() override;

    int exitCode() const { return result(); }
    QWidget* control(int id) const;
    COpenGLControl* previewControl() const { return preview_; }
    QString stepsText() const;
    // Frames drawn since the dialog opened.
    int64_t framesShown() const { return framesShown_; }

public slots:
    void pressPrevious();
    void pressNext();
    void pressCancel();
    void showWebcamSettings();
    void showCameraSettings();

signals:
    void frameShown();

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void createControls();
    void attachSource();
    bool reopenSource();
    void resizePreview(int32_t frameWidth, int32_t frameHeight);
    void paintPreview(COpenGLControl& control);
    void endWith(int code);

    rotalux::Settings& settings_;
    Vortiq::System& engine_;
    Vortiq::VideoSource* source_;
    DialogServices services_;
    int32_t screenHeight_;
    QSize screen_;
    bool showingTip_ = false;
    bool ownsEngineMessages_ = false;
    rotalux::RgbImage shownFrame_;
    rotalux::RgbImage tipPicture_;
    int64_t framesShown_ = 0;

    QLabel* steps_ = nullptr;
    QLabel* messageArea_ = nullptr;
    QPushButton* webcamSettings_ = nullptr;
    QPushButton* cameraSettings_ = nullptr;
    COpenGLControl* preview_ = nullptr;
    std::unique_ptr<QtMessageSink> sink_;
};
