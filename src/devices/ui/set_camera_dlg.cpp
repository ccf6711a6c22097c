/*
 * Shows the chosen source's live picture in an OpenGL preview while the engine runs with that
 * source, and ends with one of three exit codes. The constructor builds the widgets, takes the
 * texts and visible buttons from the source kind, sizes the preview from the stored size, and
 * attaches the source only when it is ready. Engine messages arrive as custom events through the
 * sink: customEvent copies the source's displayed frame into shownFrame_, and paintPreview draws
 * it scaled to fit. Every button, reject and close ends in endWith, which detaches the source from
 * the engine and drops the viewer before done(); the destructor repeats both steps.
 */
#include "devices/ui/set_camera_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "ui/opengl_control.h"
#include "ui/qt_message_sink.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "ui/dialog_widgets.h"
#include "devices/ui/source_selection_logic.h"

namespace {


}  // namespace

// Null settings fall back to the process-wide instance, and the engine pointer is dereferenced
// unchecked, so Options::engine must be set.
CSetCameraDlg::CSetCameraDlg(Options options, QWidget* parent)
    : QDialog(parent),
      settings_(options.settings != nullptr ? *options.settings : rotalux::Settings::instance()),
      engine_(*options.engine),
      source_(options.source),
      services_(options.messages, nullptr),
      screenHeight_(options.screenHeight) {
    // Created before anything else because attachSource hands sink_.get() to both the engine and
    // the source.
    sink_ = std::make_unique<QtMessageSink>(this);
    // The option sizes may be 0; usableScreenSize resolves them, and screenHeight_ is overwritten
    // so fitPreview measures against the resolved height.
    screen_ = usableScreenSize(options.screenWidth, options.screenHeight);
    screenHeight_ = screen_.height();
    createControls();

    // A null source gets the webcam texts and no settings button.
    const int32_t kind = source_ != nullptr ? source_->deviceId() : Vortiq::kDemoTurntableKind;
    const Vortiq::CameraSettingsTexts texts = Vortiq::cameraSettingsTexts(kind);
    setWindowTitle(qs(texts.title));
    steps_->setText(qs(texts.steps).trimmed());
    webcamSettings_->setVisible(texts.webcamSettingsButton);
    cameraSettings_->setVisible(texts.cameraSettingsButton);

    // The stored size gives the dialog a first size even without a ready source; attachSource
    // later resizes to the real frame size.
    const Vortiq::PreviewSize stored = Vortiq::storedPreviewSize(settings_);
    resizePreview(stored.width, stored.height);
    if (source_ != nullptr && source_->isReady()) {
        attachSource();
    } else {
        // The engine runs without a source, so the preview stays empty until showCameraSettings or
        // Next reopens the device.
        engine_.attachSource(nullptr);
    }
    // Centred only after all sizing, so the final dialog size is used.
    centreOnScreen(*this);
}

CSetCameraDlg::~CSetCameraDlg() {
    engine_.attachSource(nullptr);
    // Only an owner this dialog set is cleared; if attachSource never ran, another owner is left
    // alone.
    if (ownsEngineMessages_) engine_.setOwner(nullptr);
    // endWith may already have cleared the viewer; it is only cleared while it is still this
    // dialog's sink.
    if (source_ != nullptr && source_->viewer() == sink_.get()) source_->setViewer(nullptr);
}

// Looks the widget up by the object name named() gave it; null when no child has that name.
QWidget* CSetCameraDlg::control(int id) const { return findChild<QWidget*>(controlName(id)); }

QString CSetCameraDlg::stepsText() const { return steps_->text(); }

void CSetCameraDlg::createControls() {
    auto* layout = new QVBoxLayout(this);
    steps_ = named(new QLabel(this), kSteps);
    styleMessageArea(*steps_, QColor(255, 0, 255));
    layout->addWidget(steps_);
    preview_ = new COpenGLControl(this);
    preview_->setPaintRoutine([this](COpenGLControl& c) { paintPreview(c); });
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    messageArea_ = named(new QLabel(this), kMessageArea);
    styleMessageArea(*messageArea_, QColor(0, 0, 255));
    layout->addWidget(messageArea_);

    auto* buttons = new QHBoxLayout;
    webcamSettings_ = named(new QPushButton(QStringLiteral("设置摄像头"), this), kWebcamSettings);
    cameraSettings_ = named(new QPushButton(QStringLiteral("设置相机"), this), kCameraSettings);
    webcamSettings_->setToolTip(blueTip(stringText(267)));
    cameraSettings_->setToolTip(blueTip(stringText(268)));
    auto* previous = named(new QPushButton(QStringLiteral("< 上一步(B)"), this), kPrevious);
    auto* next = named(new QPushButton(QStringLiteral("下一步(N) >"), this), kNext);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), kCancel);
    buttons->addWidget(webcamSettings_);
    buttons->addWidget(cameraSettings_);
    buttons->addStretch();
    // None of the five buttons is auto-default, so Enter presses none of them. The two settings
    // buttons were already added before the stretch, so only the navigation buttons are added here
    // and sit at the right.
    for (QPushButton* button : {webcamSettings_, cameraSettings_, previous, next, cancel}) {
        button->setAutoDefault(false);
        if (button == previous || button == next || button == cancel) buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(webcamSettings_, &QPushButton::clicked, this, &CSetCameraDlg::showWebcamSettings);
    connect(cameraSettings_, &QPushButton::clicked, this, &CSetCameraDlg::showCameraSettings);
    connect(previous, &QPushButton::clicked, this, &CSetCameraDlg::pressPrevious);
    connect(next, &QPushButton::clicked, this, &CSetCameraDlg::pressNext);
    connect(cancel, &QPushButton::clicked, this, &CSetCameraDlg::pressCancel);
}

// Order matters: the preview is sized to the frame first, the sink becomes the engine's owner and
// the source's viewer, and only then is the source attached and the engine resumed.
// ownsEngineMessages_ lets the destructor undo the owner.
void CSetCameraDlg::attachSource() {
    const auto [width, height] = source_->frameSize();
    resizePreview(width, height);
    engine_.setOwner(sink_.get());
    ownsEngineMessages_ = true;
    source_->setViewer(sink_.get());
    source_->setViewerReady();
    engine_.attachSource(source_);
    engine_.resume();
}

// repaint() paints the notice at once, since open() blocks the event loop under the wait cursor.
// It succeeds only when open() returns true and the source then reports ready.
bool CSetCameraDlg::reopenSource() {
    messageArea_->setText(stringText(253));
    messageArea_->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = source_->open();
    QApplication::restoreOverrideCursor();
    messageArea_->clear();
    return opened && source_->isReady();
}

// The layout is activated first so adjustSize sees the current widgets. fitPreview returns 0×0 for
// a non-positive frame, which leaves the preview size unchanged; otherwise previewFittingScreen
// can shrink the size further against screen_.
void CSetCameraDlg::resizePreview(int32_t frameWidth, int32_t frameHeight) {
    layout()->activate();
    const Vortiq::PreviewSize size = Vortiq::fitPreview(frameWidth, frameHeight, screenHeight_, settings_);
    if (size.width > 0 && size.height > 0)
        preview_->setFixedSize(previewFittingScreen(*this, *preview_, QSize(size.width, size.height), screen_));
    adjustSize();
    keepOnScreen(*this, screen_);
}

// ---- Messages and painting ----

void CSetCameraDlg::customEvent(QEvent* event) {
    if (event->type() != EngineMessageEvent::kType) return QDialog::customEvent(event);
    const auto& message = static_cast<const EngineMessageEvent&>(*event);
    // On a failed source the engine drops it; the last shown frame stays in the preview.
    if (message.message() == rotalux::WM_VIDEO_SOURCE_FAILED) {
        engine_.attachSource(nullptr);
        return;
    }
    if (message.message() != rotalux::WM_NEW_PREVIEW_FRAME || source_ == nullptr) return;
    const rotalux::RgbImage* frame = source_->displayedFrame();
    // The frame is copied into the dialog's own image, so paintPreview never reads the source's
    // buffer.
    if (frame != nullptr && !frame->empty()) {
        shownFrame_.resize(frame->width, frame->height);
        rotalux::copy(*frame, shownFrame_);
        preview_->update();
        ++framesShown_;
        emit frameShown();
    }
    // Called after every new-frame message, even when the frame was empty, as attachSource does
    // before the first frame.
    source_->setViewerReady();
}

void CSetCameraDlg::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    const rotalux::RgbImage& picture = showingTip_ ? tipPicture_ : shownFrame_;
    if (!picture.empty()) {
        // The smaller ratio keeps the aspect ratio: a 640×480 area and a 1280×720 picture give
        // min(0.5, 0.667) = 0.5, drawn at 640×360.
        control.setZoom(std::min(static_cast<double>(control.drawWidth()) / picture.width,
                                 static_cast<double>(control.drawHeight()) / picture.height));
        control.drawImage(picture);
        if (!showingTip_) control.drawCenterCross(0.0f, 1.0f, 0.0f);
    }
    control.showFrame();
}

// ---- Buttons ----

void CSetCameraDlg::showWebcamSettings() {
    // Webcam settings open only on a ready source; otherwise the click does nothing.
    if (source_ != nullptr && source_->isReady()) source_->showDeviceSettings();
}

void CSetCameraDlg::showCameraSettings() {
    if (source_ == nullptr) return;
    engine_.attachSource(nullptr);
    // The camera's own utility holds the camera meanwhile; a frozen live picture would
    // mislead, so the tip picture stands in.
    showingTip_ = true;
    // If the tip picture fails to load it stays empty, and paintPreview draws nothing but the
    // cleared frame.
    if (!rotalux::codecs::loadPicture(settings_.programFolder() + "/set_canon_tip.jpg", tipPicture_)) tipPicture_ = {};
    // repaint() rather than update(), because showDeviceSettings blocks before the event loop
    // could paint.
    preview_->repaint();
    const std::string text = source_->showDeviceSettings();
    showingTip_ = false;
    tipPicture_ = {};
    preview_->update();
    if (!text.empty()) services_.messages().inform(this, qs(text));
    // If the device is still not ready after reopening, the engine stays without a source and the
    // preview keeps its last frame.
    if (!source_->isReady()) reopenSource();
    if (source_->isReady()) attachSource();
}

// Next needs a source that is ready or can be reopened once here; otherwise a warning appears and
// the dialog stays open.
void CSetCameraDlg::pressNext() {
    if (source_ == nullptr) {
        services_.messages().warn(this, stringText(181));
        return;
    }
    if (!source_->isReady() && !reopenSource()) {
        services_.messages().warn(this, qs(source_->openFailureHint()));
        return;
    }
    endWith(kExitNext);
}

void CSetCameraDlg::pressPrevious() { endWith(kExitPrevious); }

void CSetCameraDlg::pressCancel() { endWith(kExitCancel); }

// The engine is left without a source before done(), so the caller can attach it again with its
// own owner. The viewer is released only while it is still this dialog's sink.
void CSetCameraDlg::endWith(int code) {
    engine_.attachSource(nullptr);
    if (source_ != nullptr && source_->viewer() == sink_.get()) source_->setViewer(nullptr);
    done(code);
}

// Routed through pressCancel so any rejection gives kExitCancel and the same cleanup.
void CSetCameraDlg::reject() { pressCancel(); }

// Closing from the title bar cancels the same way; accept() then lets the window close.
void CSetCameraDlg::closeEvent(QCloseEvent* event) {
    pressCancel();
    event->accept();
}

void CSetCameraDlg::keyPressEvent(QKeyEvent* event) {
    // Only unmodified or keypad-modified keys count. Esc is swallowed here so
    // QDialog::keyPressEvent never turns it into reject().
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) return;
        if (event->key() == Qt::Key_B) return pressPrevious();
        if (event->key() == Qt::Key_N) return pressNext();
    }
    QDialog::keyPressEvent(event);
}
