/*
 * Implements two modal dialogs that show key frames in a thumbnail strip above an OpenGL preview.
 * CPreviewDlg overlays a chosen key frame on the first one, steps through frames by buttons, strip
 * clicks or drags, and on OK marks the frames after the choice through markFramesAfter. Escape and
 * the window's close button cannot dismiss it. CSnapshotDlg lists an animation's snapshots, lets
 * the user add chosen pictures or a folder's JPEG and PNG files through the FileChooser service,
 * and rebuilds the strip after each addition.
 */
#include "edit/ui/frame_dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "ui/opengl_control.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/key_frame_source.h"
#include "ui/dialog_services.h"
#include "edit/frame_marks.h"
#include "edit/preview_layout.h"
#include "edit/ui/edit_widgets.h"
#include "ui/thumbnail_strip.h"

namespace {

// String-table entries passed to stringEntry for the two buttons' tooltips.
constexpr int kPreviousTip = 149;  // "前一张"
constexpr int kNextTip = 150;      // "后一张"

// Copies the source's pointers in order, because the strip takes a vector.
std::vector<Vortiq::KeyFrame*> listOf(const Vortiq::KeyFrameSource& source) {
    std::vector<Vortiq::KeyFrame*> list;
    for (size_t i = 0; i < source.size(); ++i) list.push_back(source.at(i));
    return list;
}

// A null or unloadable key frame gives a default ImageSize, whose width check makes the dialogs
// fall back to a zoom of 1.
rotalux::ImageSize pictureSizeOf(Vortiq::KeyFrame* keyFrame) {
    if (keyFrame == nullptr || !keyFrame->loadPixels()) return {};
    return keyFrame->picture.size();
}

}  // namespace

CPreviewDlg::CPreviewDlg(const Vortiq::KeyFrameSource& keyFrames, int direction, QWidget* parent)
    : QDialog(parent), keyFrames_(keyFrames), direction_(direction) {
    setWindowTitle(tr8("选择主动画的最后一张照片"));
    // The first key frame's size sets the preview size and scale_ for every frame shown.
    const rotalux::ImageSize picture = pictureSizeOf(keyFrames.at(0));
    const rotalux::ImageSize preview = dialogPreviewSize(picture, parent);
    scale_ = picture.width > 0 ? double(preview.width) / picture.width : 1;

    auto* layout = new QVBoxLayout(this);
    strip_ = makeKeyFrameStrip(preview, listOf(keyFrames), this);
    layout->addWidget(strip_);
    auto* row = new QHBoxLayout;
    auto* previous = new QPushButton(tr8("前一张"), this);
    auto* next = new QPushButton(tr8("后一张"), this);
    previous->setObjectName("previous");
    next->setObjectName("next");
    previous->setToolTip(stringEntry(kPreviousTip));
    next->setToolTip(stringEntry(kNextTip));
    auto* label = new CTextStatic(tr8("<---重复点此按钮，直到图像与半透明图重合"), this);
    label->setFontHeight(12);
    label->setTextColor(QColor(255, 0, 255));
    row->addWidget(previous);
    row->addWidget(label, 1);
    row->addWidget(next);
    layout->addLayout(row);
    // The scroll bar is hidden, so browsing goes through the buttons, strip clicks and drags on
    // the preview.
    strip_->scrollBar()->hide();
    preview_ = makePreview(
        preview,
        [this](COpenGLControl& control) {
            control.beginFrame();
            control.setZoom(scale_);
            Vortiq::KeyFrame* first = keyFrames_.at(0);
            Vortiq::KeyFrame* chosen = selected_ >= 0 ? keyFrames_.at(size_t(selected_)) : nullptr;
            // The first frame is drawn with alpha 155 and the chosen one with alpha 100 over it.
            // When the first frame is the one chosen, it is drawn twice.
            if (first && first->loadPixels()) control.drawImageWithAlpha(first->picture, 155);
            if (chosen && chosen->loadPixels()) control.drawImageWithAlpha(chosen->picture, 100);
            control.showFrame();
        },
        this, true);
    layout->addWidget(preview_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* ok = new QPushButton(tr8("确定"), this);
    ok->setObjectName("ok");
    bottom->addWidget(ok);
    layout->addLayout(bottom);

    connect(previous, &QPushButton::clicked, this, [this] {
        if (selected_ > 0) selectKeyFrame(selected_ - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (selected_ + 1 < int(keyFrames_.size())) selectKeyFrame(selected_ + 1);
    });
    connect(strip_, &CThumbnailStrip::clicked, this, &CPreviewDlg::selectKeyFrame);
    connect(ok, &QPushButton::clicked, this, &CPreviewDlg::accept);
    // The dialog starts on the last key frame. An empty source gives -1, which selectKeyFrame
    // rejects.
    selectKeyFrame(int(keyFrames.size()) - 1);
}

void CPreviewDlg::selectKeyFrame(int index) {
    if (index < 0 || index >= int(keyFrames_.size())) return;
    selected_ = index;
    strip_->setSelected(index);
    preview_->update();
}

void CPreviewDlg::accept() {
    // Choosing frame 0, or none, marks nothing. For example, with 10 frames and frame 7 chosen,
    // markFramesAfter receives 7.
    if (selected_ > 0) Vortiq::markFramesAfter(keyFrames_, size_t(selected_));
    QDialog::accept();
}

void CPreviewDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed here and close requests are ignored below, so only the OK button ends
    // the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPreviewDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

bool CPreviewDlg::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = watched == preview_ ? dynamic_cast<const QMouseEvent*>(event) : nullptr;
    if (mouse != nullptr) {
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            dragging_ = true;
            // The anchor is reset on each press, and again after each step, so every step needs a
            // fresh 3-pixel movement.
            pressX_ = mouse->position().x();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragging_ = false;
        } else if (event->type() == QEvent::MouseMove && dragging_) {
            const double x = mouse->position().x();
            // A drag in the direction the turntable turned steps forward, one key frame
            // every 3 pixels.
            const int d = int(direction_ == 2 ? x - pressX_ : pressX_ - x);
            if (d > 2 && selected_ + 1 < int(keyFrames_.size())) {
                pressX_ = x;
                selectKeyFrame(selected_ + 1);
            } else if (d < -2 && selected_ > 0) {
                pressX_ = x;
                selectKeyFrame(selected_ - 1);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Snapshots.

CSnapshotDlg::CSnapshotDlg(Vortiq::Animation& animation, FileChooser* files, QWidget* parent)
    : QDialog(parent), animation_(animation), services_(std::make_unique<DialogServices>(nullptr, files)) {
    setWindowTitle(tr8("快照"));
    // With no snapshots yet, the preview is sized for a 640x480 picture.
    const rotalux::ImageSize picture =
        animation.snapshots().empty() ? rotalux::ImageSize{640, 480} : pictureSizeOf(animation.snapshots()[0].get());
    previewSize_ = dialogPreviewSize(picture, parent);

    auto* layout = new QVBoxLayout(this);
    // The strip starts empty; added() fills it at the end of the constructor.
    const auto [strip, previous, next] = addKeyFrameStrip(*layout, previewSize_, {}, this);
    strip_ = strip;
    preview_ = makePreview(
        previewSize_,
        [this](COpenGLControl& control) {
            control.beginFrame();
            // The zoom follows the shown picture's width; with nothing loaded, setZoom is skipped.
            if (shown_.width > 0) control.setZoom(double(previewSize_.width) / shown_.width);
            control.drawImage(shown_);
            control.showFrame();
        },
        this, false);
    layout->addWidget(preview_);
    auto* bottom = new QHBoxLayout;
    auto* pictures = new QPushButton(tr8("添加图片"), this);
    auto* folder = new QPushButton(tr8("添加文件夹"), this);
    auto* ok = new QPushButton(tr8("确定"), this);
    pictures->setObjectName("addPictures");
    folder->setObjectName("addFolder");
    ok->setObjectName("ok");
    bottom->addWidget(pictures);
    bottom->addWidget(folder);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    layout->addLayout(bottom);

    connect(previous, &QPushButton::clicked, this, [this] {
        if (selected_ > 0) selectSnapshot(selected_ - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (selected_ + 1 < int(animation_.snapshots().size())) selectSnapshot(selected_ + 1);
    });
    connect(strip_, &CThumbnailStrip::clicked, this, &CSnapshotDlg::selectSnapshot);
    connect(pictures, &QPushButton::clicked, this, &CSnapshotDlg::addPictures);
    connect(folder, &QPushButton::clicked, this, &CSnapshotDlg::addFolder);
    connect(ok, &QPushButton::clicked, this, &CSnapshotDlg::accept);
    added();
}

CSnapshotDlg::~CSnapshotDlg() = default;

void CSnapshotDlg::selectSnapshot(int index) {
    if (index < 0 || index >= int(animation_.snapshots().size())) return;
    selected_ = index;
    Vortiq::KeyFrame* snapshot = animation_.snapshots()[size_t(index)].get();
    // A snapshot that fails to load shows an empty image instead of the previous one.
    shown_ = snapshot->loadPixels() ? snapshot->picture : rotalux::RgbImage();
    strip_->setSelected(index);
    preview_->update();
}

void CSnapshotDlg::added() {
    std::vector<Vortiq::KeyFrame*> list;
    for (const auto& snapshot : animation_.snapshots()) list.push_back(snapshot.get());
    strip_->setKeyFrames(list);
    // Only the first fill selects snapshot 0; later additions keep the current selection.
    if (selected_ < 0 && !list.empty()) selectSnapshot(0);
}

void CSnapshotDlg::addPictures() {
    std::vector<std::string> paths;
    for (const QString& path : services_->files().openPictures(this)) paths.push_back(path.toStdString());
    // A cancelled or empty choice adds nothing and leaves the strip as it is.
    if (paths.empty()) return;
    Vortiq::addSnapshots(animation_, paths);
    added();
}

void CSnapshotDlg::addFolder() {
    const QString folder = services_->files().chooseFolder(this);
    if (folder.isEmpty()) return;
    std::vector<std::string> paths;
    // Only the folder's own files are read, in no set order, and the suffix match ignores case, so
    // "A.JPG" is included.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted)) {
        const QString suffix = entry.suffix().toLower();
        if (suffix == "jpg" || suffix == "jpeg" || suffix == "png") paths.push_back(entry.filePath().toStdString());
    }
    if (paths.empty()) return;
    Vortiq::addSnapshots(animation_, paths);
    added();
}
