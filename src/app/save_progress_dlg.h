#pragma once
// The save progress dialog: runs one publication on the save thread and shows its estimated
// progress; the window's event loop keeps running, so the window repaints throughout. It
// closes itself when the save ends and leaves the result code (0 success, 1 the source failed,
// 2 failure) and the error text for the save flow. Escape, Enter and the close button do
// nothing while it runs.

#include <QDialog>

#include <atomic>
#include <thread>

#include "publish/publisher.h"

namespace Vortiq {
class VideoSource;
}

class QLabel;
class QProgressBar;
class QTimer;

class CSaveProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kProgressBar = 1004;
    static constexpr int kResultSuccess = 0;
    static constexpr int kResultSourceFailed = 1;
    static constexpr int kResultFailure = 2;

    // The publication must be prepared; caption is string-table entry 152 or 155.
    CSaveProgressDlg(Vortiq::Publication& publication, const QString& caption, QWidget* parent = nullptr);
    // The first step of a save from a camera: its photos downloaded into the key frames
    // (completePictures()) on a thread of their own. Result 0 when all are on disk, 1 when
    // the camera stopped answering, else 2 with the source's own code in picturesResult().
    // The engine must be paused.
    CSaveProgressDlg(Vortiq::VideoSource& source, const QString& caption, QWidget* parent = nullptr);
    ~CSaveProgressDlg() override;

    // Starts the save when the dialog is shown; exec() returns when it has ended.
    int resultCode() const { return resultCode_; }
    // After a download: what completePictures() returned (1 failed, 2 photos still arriving).
    int picturesResult() const { return picturesResult_.load(); }
    QString errorText() const { return errorText_; }
    // The save failed because the frame source did; ends with result 1 when the save stops.
    void sourceFailed() { sourceFailed_ = true; }
    QString caption() const;
    int position() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    void build(const QString& caption);
    void poll();
    void pollDownload();
    void finish(int code);

    Vortiq::Publication* publication_ = nullptr;
    Vortiq::VideoSource* source_ = nullptr;
    std::thread download_;
    std::atomic<bool> downloaded_{false};
    std::atomic<bool> sourceStopped_{false};
    std::atomic<int> picturesResult_{0};
    QLabel* caption_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    bool sourceFailed_ = false;
    int32_t passShown_ = 0;
    int resultCode_ = kResultFailure;
    QString errorText_;
};
