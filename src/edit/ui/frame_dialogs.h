#pragma once
// "选择主动画的最后一张照片": the first key frame laid half-transparent over a candidate;
// the user steps until both coincide, and OK marks the key frames after it for removal.
// "快照": product snapshots added from pictures or a folder.

#include <QDialog>

#include <memory>

#include "core/frame_image.h"

class COpenGLControl;
class CThumbnailStrip;
class DialogServices;
class FileChooser;
class MessagePresenter;

namespace Vortiq {
class Animation;
class KeyFrameSource;
}

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // direction: 1 clockwise, 2 counter-clockwise (the root sequence's trigger type).
    CPreviewDlg(const Vortiq::KeyFrameSource& keyFrames, int direction, QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    void selectKeyFrame(int index);

public slots:
    void accept() override;
    // Only OK closes the dialog.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Vortiq::KeyFrameSource& keyFrames_;
    int direction_;
    CThumbnailStrip* strip_;
    COpenGLControl* preview_;
    double scale_ = 1;
    int selected_ = -1;
    double pressX_ = 0;
    bool dragging_ = false;
};

class CSnapshotDlg : public QDialog {
    Q_OBJECT
public:
    // files null: the real file dialogs.
    CSnapshotDlg(Vortiq::Animation& animation, FileChooser* files = nullptr, QWidget* parent = nullptr);
    ~CSnapshotDlg() override;

    int selectedIndex() const { return selected_; }
    void selectSnapshot(int index);

public slots:
    void addPictures();
    void addFolder();

private:
    void added();

    Vortiq::Animation& animation_;
    std::unique_ptr<DialogServices> services_;
    CThumbnailStrip* strip_;
    COpenGLControl* preview_;
    rotalux::ImageSize previewSize_;
    int selected_ = -1;
    rotalux::RgbImage shown_;
};
