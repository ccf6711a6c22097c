/*
 * Builds the branch dialog's widgets and passes every user action (buttons, radio choices, strip
 * clicks, keys, mouse on the preview) to a SequenceWizard, then calls updateControls to rebuild
 * the visible state from the wizard. Engine notifications reach customEvent as EngineMessageEvent
 * through the QtMessageSink, which is also handed to the video source as its viewer during steps 2
 * and 3. Two timers run for the dialog's whole life: one advances the step-4 playback once a
 * second, the other repaints the live preview in steps 2 and 3. paintPreview draws according to
 * the wizard's step, so widgets and picture always follow the wizard's state.
 */
#include "app/sequence_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "capture/key_frame.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "core/message_sink.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "ui/opengl_control.h"
#include "ui/qt_message_sink.h"
#include "ui/qt_text.h"
#include "ui/thumbnail_strip.h"

namespace {

using rotalux::loadString;

// Thumbnail width is the preview width divided by this count, e.g. 640 / 8 = 80 pixels.
constexpr int kStripThumbnails = 8;
// The example label has this fixed size, and scaled contents stretch both example pictures to it.
constexpr int kExampleWidth = 160, kExampleHeight = 120;
// The live picture is drawn at the preview's pace, not the source's.
constexpr int kRefreshMs = 40;

// Looks a text up in the string table by its number and converts it for Qt.
QString text(int number) { return qs(loadString(number)); }

}  // namespace

// sink_ is built in the initializer list before the body creates wizard_ with its raw pointer, and
// wizard_ is declared after sink_, so it is destroyed first and never outlives the sink it reports
// to.
CSequenceDlg::CSequenceDlg(Vortiq::System& engine, Vortiq::VideoSource* source, rotalux::Settings& settings,
                           QWidget* parent, int previewWidth, int previewHeight, MessagePresenter* messages)
    : QDialog(parent), engine_(engine), source_(source), settings_(settings), services_(messages, nullptr),
      sink_(std::make_unique<QtMessageSink>(this)), previewWidth_(previewWidth), previewHeight_(previewHeight) {
    wizard_ = std::make_unique<rotalux::SequenceWizard>(engine_, sink_.get(), settings_);
    wizard_->setPreviewSize(previewWidth_, previewHeight_);
    // Maps source pixels to preview pixels, e.g. a 1280-wide source in a 640-wide preview gives
    // 0.5; with no source or a zero width it stays 1.0.
    if (source_ != nullptr && source_->width() > 0) scale_ = static_cast<double>(previewWidth_) / source_->width();
    build();
}

// Detaches first so the source does not keep pointing at the sink that is about to be destroyed.
CSequenceDlg::~CSequenceDlg() { attachViewer(false); }

void CSequenceDlg::build() {
    setWindowTitle(qs("分支动画"));
    auto* layout = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    prompt_ = new QLabel(this);
    prompt_->setWordWrap(true);
    prompt_->setStyleSheet("color: #FF00FF; font-size: 14px;");
    prompt_->setMinimumHeight(90);
    side->addWidget(prompt_);

    mergeChoice_ = new QRadioButton(qs("插入主动画，作为主动画的一部分"), this);
    branchChoice_ = new QRadioButton(qs("生成独立的子动画，用户触发才播放"), this);
    side->addWidget(mergeChoice_);
    side->addWidget(branchChoice_);
    // toggled fires for both radio buttons when the choice changes; only the one turning on tells
    // the wizard, and both refresh the controls.
    connect(mergeChoice_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) wizard_->setMerge(true);
        updateControls();
    });
    connect(branchChoice_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) wizard_->setMerge(false);
        updateControls();
    });

    properties_ = new QGroupBox(this);
    auto* form = new QVBoxLayout(properties_);
    auto* example = new QGroupBox(qs("独立动画属性设置示例"), properties_);
    auto* exampleText = new QVBoxLayout(example);
    for (const char* line : {"动画描述：闪关灯", "活动范围：下图蓝色方框所示", "动画触发方法：向上移动"}) {
        auto* label = new QLabel(qs(line), example);
        label->setStyleSheet("color: #808080;");
        exampleText->addWidget(label);
    }
    example_ = new QLabel(example);
    example_->setFixedSize(kExampleWidth, kExampleHeight);
    example_->setScaledContents(true);
    exampleText->addWidget(example_);
    // The example picture is hidden when loadExamples left exampleIndex_ at -1; the three text
    // lines above stay.
    loadExamples();
    example_->setVisible(exampleIndex_ >= 0);
    form->addWidget(example);
    form->addWidget(new QLabel(qs("1.请输入动画描述："), properties_));
    description_ = new QLineEdit(properties_);
    // Every edit is forwarded at once, so the wizard holds the untrimmed text; next() trims it
    // when finishing.
    connect(description_, &QLineEdit::textChanged, this,
            [this](const QString& value) { wizard_->setDescription(toStd(value)); });
    form->addWidget(description_);
    form->addWidget(new QLabel(qs("2.请选择活动范围："), properties_));
    zoneLabel_ = new QLabel(properties_);
    form->addWidget(zoneLabel_);
    form->addWidget(new QLabel(qs("3.请选择动画触发方法："), properties_));
    trigger_ = new QComboBox(properties_);
    // The empty first entry makes index 0 mean no trigger chosen, which the wizard refuses for an
    // independent branch; entries 1 to 5 come from string numbers 175 to 179, and the combo index
    // itself is the trigger type.
    trigger_->addItem(QString());
    for (int number = 175; number <= 179; ++number) trigger_->addItem(text(number));
    connect(trigger_, &QComboBox::currentIndexChanged, this, [this](int index) { wizard_->setTrigger(index); });
    form->addWidget(trigger_);
    side->addWidget(properties_);

    addPicture_ = new QPushButton(qs("添加画面"), this);
    automatic_ = new QCheckBox(qs("自动添加画面"), this);
    // This only asks the engine for a picture; the strip grows when the engine's key-frame message
    // arrives.
    connect(addPicture_, &QPushButton::clicked, this, [this] { wizard_->addPicture(); });
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
        wizard_->setAutomatic(on);
        updateControls();
    });
    side->addWidget(addPicture_);
    side->addWidget(automatic_);
    side->addStretch(1);

    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(qs("< 上一步(B)"), this);
    next_ = new QPushButton(this);
    auto* cancel = new QPushButton(qs("取消"), this);
    connect(back_, &QPushButton::clicked, this, [this] {
        wizard_->back();
        updateControls();
    });
    connect(next_, &QPushButton::clicked, this, &CSequenceDlg::onNext);
    // Cancel goes through the overridden reject, so the wizard can discard a new branch before the
    // dialog closes.
    connect(cancel, &QPushButton::clicked, this, &CSequenceDlg::reject);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel);
    side->addLayout(buttons);
    layout->addLayout(side);

    auto* pictures = new QVBoxLayout;
    // Each thumbnail is an eighth of the preview on both sides, at least 1 pixel, e.g. 640x480
    // gives 80x60.
    const rotalux::ImageSize thumbnail{std::max(1, previewWidth_ / kStripThumbnails), std::max(1, previewHeight_ / 8)};
    strip_ = new CThumbnailStrip(thumbnail, kStripThumbnails, this);
    connect(strip_, &CThumbnailStrip::clicked, this, [this](int index) {
        wizard_->select(index);
        updateControls();
    });
    pictures->addWidget(strip_);
    const StripNavigation navigation = addStripNavigation(*pictures, *strip_, this);
    previous_ = navigation.previous;
    nextPicture_ = navigation.next;
    connect(previous_, &QPushButton::clicked, this, [this] { stepSelection(-1); });
    connect(nextPicture_, &QPushButton::clicked, this, [this] { stepSelection(1); });
    preview_ = new COpenGLControl(this);
    preview_->setFixedSize(previewWidth_, previewHeight_);
    // The control calls back here whenever it repaints, including on each preview_->update()
    // below.
    preview_->setPaintRoutine([this](COpenGLControl& control) { paintPreview(control); });
    // Mouse events on the preview are caught in eventFilter to draw the trigger zone.
    preview_->installEventFilter(this);
    pictures->addWidget(preview_);
    pictures->addStretch(1);
    layout->addLayout(pictures);

    // Once a second in step 4, the wizard moves to the next recorded picture and exampleIndex_
    // flips between 0 and 1 so both example pictures alternate; in other steps the timer does
    // nothing.
    playTimer_ = new QTimer(this);
    connect(playTimer_, &QTimer::timeout, this, [this] {
        if (wizard_->step() != 4) return;
        wizard_->tick();
        if (exampleIndex_ >= 0) exampleIndex_ = 1 - exampleIndex_;
        updateControls();
    });
    playTimer_->start(1000);
    refreshTimer_ = new QTimer(this);
    // Every 40 ms, i.e. 25 times a second, but only in steps 2 and 3, where the live picture is
    // shown.
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (wizard_->step() == 2 || wizard_->step() == 3) preview_->update();
    });
    refreshTimer_->start(kRefreshMs);
}

void CSequenceDlg::loadExamples() {
    // Both or none: without them the example shows its text only.
    const std::string folder = rotalux::programFolder();
    // Files sequence_example1.jpg and sequence_example2.jpg in the program folder; the first
    // failure returns early and leaves exampleIndex_ at -1.
    for (int n = 0; n < 2; ++n) {
        const QString path = qs(rotalux::joinPath(folder, "sequence_example" + std::to_string(n + 1) + ".jpg"));
        if (!examples_[n].load(path)) return;
    }
    exampleIndex_ = 0;
}

void CSequenceDlg::beginNew() {
    wizard_->beginNew();
    updateControls();
}

// When the combo index changes, its signal passes the clamped value to the wizard; the clamp keeps
// the branch's trigger within the six combo entries.
void CSequenceDlg::beginAgain(Vortiq::Sequence& branch) {
    wizard_->beginAgain(branch);
    description_->setText(qs(branch.name));
    trigger_->setCurrentIndex(std::clamp(branch.triggerType, 0, 5));
    updateControls();
}

// Attaching makes the sink the source's viewer and marks it ready for the next frame; detaching
// only clears the viewer when it is still this sink, leaving any other viewer alone.
void CSequenceDlg::attachViewer(bool attach) {
    if (source_ == nullptr) return;
    if (attach && wizard_->sourceFailed()) attach = false;  // a failed source shows nothing more
    if (attach) {
        source_->setViewer(sink_.get());
        source_->setViewerReady();
    } else if (source_->viewer() == sink_.get()) {
        source_->setViewer(nullptr);
    }
}

// The one place that brings widgets in line with the wizard; it runs after each button, key, mouse
// event and engine message, and attaches the viewer only in steps 2 and 3.
void CSequenceDlg::updateControls() {
    const int step = wizard_->step();
    attachViewer(step == 2 || step == 3);
    back_->setVisible(wizard_->canGoBack());
    addPicture_->setVisible(step == 3 && !wizard_->automatic() && !wizard_->sourceFailed());
    automatic_->setVisible(step == 3 && !wizard_->sourceFailed());
    // setChecked emits toggled, which calls setAutomatic and updateControls once more with the
    // value the wizard already holds.
    if (step == 3 && automatic_->isChecked() != wizard_->automatic()) automatic_->setChecked(wizard_->automatic());
    mergeChoice_->setVisible(step == 4);
    branchChoice_->setVisible(step == 4);
    if (step == 4) {
        // The blockers keep these writes from reaching setMerge, which would also store the choice
        // in the settings.
        QSignalBlocker blockMerge(mergeChoice_);
        QSignalBlocker blockBranch(branchChoice_);
        mergeChoice_->setChecked(wizard_->merge());
        branchChoice_->setChecked(!wizard_->merge());
    }
    // The description, zone and trigger fields matter only for an independent branch, so they are
    // hidden when merging.
    properties_->setVisible(step == 4 && !wizard_->merge());
    next_->setText(text(step == 4 ? 211 : 208));
    zoneLabel_->setText(qs(wizard_->zoneText()));
    const QString prompt = qs(wizard_->prompt()).trimmed();
    // The trimmed prompt is compared first, so an unchanged text is not set again on each update.
    if (prompt_->text() != prompt) prompt_->setText(prompt);
    refreshStrip();
    if (exampleIndex_ >= 0) example_->setPixmap(examples_[exampleIndex_]);
    preview_->update();
}

void CSequenceDlg::refreshStrip() {
    // Taken through the engine's announced list: the branch's list grows while it records.
    std::vector<Vortiq::KeyFrame*> keyFrames;
    const int count = wizard_->stripCount();
    for (int i = 0; i < count; ++i)
        if (Vortiq::KeyFrame* keyFrame = wizard_->stripKeyFrame(i)) keyFrames.push_back(keyFrame);
    strip_->setKeyFrames(std::move(keyFrames));
    strip_->setSelected(wizard_->selectedIndex());
    const int step = wizard_->step();
    // Arrow buttons are enabled only in steps 1 and 4, the same steps in which the wizard's select
    // accepts a change.
    previous_->setEnabled(step == 1 || step == 4);
    nextPicture_->setEnabled(step == 1 || step == 4);
}

void CSequenceDlg::stepSelection(int by) {
    const int step = wizard_->step();
    if (step != 1 && step != 4) return;
    // The wizard clamps the result, so stepping back from picture 0 stays on 0.
    wizard_->select(wizard_->selectedIndex() + by);
    updateControls();
}

void CSequenceDlg::onNext() {
    // A warning keeps the dialog on its step; the wizard has already set its state as far as it
    // got.
    if (auto warning = wizard_->next()) {
        showWarning(*warning);
        return;
    }
    if (wizard_->outcome() == rotalux::SequenceWizard::Outcome::accepted) {
        attachViewer(false);
        // QDialog::accept is called directly, because the overridden accept would lead back into
        // onNext.
        QDialog::accept();
        return;
    }
    updateControls();
}

void CSequenceDlg::showWarning(const rotalux::WizardWarning& warning) {
    services_.messages().warn(this, text(warning.stringNumber));
    if (warning.focus == rotalux::WizardWarning::Focus::description) description_->setFocus();
    if (warning.focus == rotalux::WizardWarning::Focus::trigger) trigger_->setFocus();
}

// Enter and other accept paths go through onNext, so the dialog only closes once the wizard
// reports acceptance.
void CSequenceDlg::accept() { onNext(); }

// The wizard cancels first, discarding a new branch in steps 3 and 4, and the viewer is detached
// before the dialog closes.
void CSequenceDlg::reject() {
    wizard_->cancel();
    attachViewer(false);
    QDialog::reject();
}

void CSequenceDlg::customEvent(QEvent* event) {
    // Only engine messages are handled here; other custom events go to QDialog.
    if (event->type() != EngineMessageEvent::kType) return QDialog::customEvent(event);
    const auto& message = static_cast<const EngineMessageEvent&>(*event);
    switch (message.message()) {
        case rotalux::WM_NEW_PREVIEW_FRAME: takeLiveFrame(); break;
        case rotalux::WM_RECORDING_STARTED: wizard_->onRecordingStarted(); break;
        case rotalux::WM_KEYFRAME_ADDED: wizard_->onKeyFrameAdded(); break;
        case rotalux::WM_VIDEO_SOURCE_FAILED:
            // The engine has dropped the source; the pictures recorded so far stay.
            wizard_->onSourceFailed(message.wParam());
            attachViewer(false);
            // If the box was checked, its toggled signal turns automatic pictures off in the
            // engine as well.
            automatic_->setChecked(false);
            updateControls();
            // The warning follows the refresh, so the controls already show the failed state
            // behind it.
            services_.messages().warn(this, qs(wizard_->sourceFailureMessage()));
            return;
        default: return;
    }
    updateControls();
}

void CSequenceDlg::takeLiveFrame() {
    if (source_ == nullptr) return;
    // live_ takes the frame's size, so a change in source size is followed; with no frame the old
    // picture stays.
    if (const rotalux::RgbImage* frame = source_->displayedFrame()) {
        live_.resize(frame->width, frame->height);
        rotalux::copy(*frame, live_);
    }
    // Ready is signalled even without a frame, so the source keeps sending further frames.
    source_->setViewerReady();
}

void CSequenceDlg::keyPressEvent(QKeyEvent* event) {
    const bool typing = description_->hasFocus();
    const int step = wizard_->step();
    if (event->key() == Qt::Key_Escape) return reject();
    // B and N act only when the description field lacks focus, so typing those letters does not
    // move the wizard; N is ignored in step 4, where finishing needs the button.
    if (!typing && event->key() == Qt::Key_B) {
        wizard_->back();
        return updateControls();
    }
    if (!typing && event->key() == Qt::Key_N && step != 4) return onNext();
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        return stepSelection(event->key() == Qt::Key_Left ? -1 : 1);
    QDialog::keyPressEvent(event);
}

bool CSequenceDlg::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse) return QDialog::eventFilter(watched, event);
    // The cast is sound because only the three mouse types reach this line.
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = press->position().toPoint();
    // Press with the left button starts a zone, any move while dragging changes it and release
    // ends it; coordinates are preview pixels, the space the wizard clamps the zone to.
    if (watched == preview_) {
        if (type == QEvent::MouseButtonPress && press->button() == Qt::LeftButton) wizard_->pressZone(at.x(), at.y());
        else if (type == QEvent::MouseMove) wizard_->dragZone(at.x(), at.y());
        else if (type == QEvent::MouseButtonRelease) wizard_->releaseZone(at.x(), at.y());
        updateControls();
        // All mouse events on the preview are consumed after the refresh, so the control itself
        // never receives them.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CSequenceDlg::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    // Pixels are loaded on first use; a null key frame or a failed load draws nothing.
    const auto drawPicture = [&](Vortiq::KeyFrame* keyFrame, uint8_t alpha) {
        if (keyFrame == nullptr || (!keyFrame->pixelsLoaded && !keyFrame->loadPixels())) return;
        control.setZoom(scale_);
        control.drawImageWithAlpha(keyFrame->picture, alpha);
    };
    switch (wizard_->step()) {
        case 1: drawPicture(wizard_->stripKeyFrame(wizard_->selectedIndex()), 255); break;
        case 2: {
            // The live picture under the start picture: the user turns until both agree.
            const auto alpha = static_cast<uint8_t>(wizard_->referenceAlpha());
            Vortiq::KeyFrame* start = wizard_->startKeyFrame();
            // When live and start pictures have the same size they are blended into overlay_ and
            // drawn once; otherwise the live picture is drawn at 255 - alpha and the start picture
            // at alpha above it.
            if (!live_.empty() && start != nullptr && (start->pixelsLoaded || start->loadPixels()) &&
                start->picture.size() == live_.size()) {
                rotalux::blendReference(live_, start->picture, alpha, overlay_);
                control.setZoom(scale_);
                control.drawImage(overlay_);
                break;
            }
            if (!live_.empty()) {
                control.setZoom(scale_);
                control.drawImageWithAlpha(live_, static_cast<uint8_t>(255 - alpha));
            }
            drawPicture(start, alpha);
            break;
        }
        // While recording, the live picture is shown with a green centre cross.
        case 3:
            if (!live_.empty()) {
                control.setZoom(scale_);
                control.drawImage(live_);
                control.drawCenterCross(0.0f, 1.0f, 0.0f);
            }
            break;
        case 4: {
            // The recorded picture in grey, so that the cyan zone stands out on it.
            Vortiq::KeyFrame* keyFrame = wizard_->stripKeyFrame(std::max(0, wizard_->selectedIndex()));
            if (const rotalux::ByteImage* grey = keyFrame == nullptr ? nullptr : keyFrame->greyCopy()) {
                greyPicture_.resize(grey->width, grey->height);
                for (int32_t y = 0; y < grey->height; ++y) {
                    const uint8_t* in = grey->row(y);
                    rotalux::Rgb8* out = greyPicture_.row(y);
                    // Each grey value is copied into all three channels.
                    for (int32_t x = 0; x < grey->width; ++x) out[x] = {in[x], in[x], in[x]};
                }
                control.setZoom(scale_);
                control.drawImage(greyPicture_);
            }
            const Vortiq::Zone& zone = wizard_->zone();
            if (!zone.empty()) {
                control.setColor(0.0f, 1.0f, 1.0f);
                control.setLineWidth(4);
                // Corners run clockwise from top-left, in the preview pixels the zone was drawn
                // in.
                const double points[4][2] = {{double(zone.left), double(zone.top)},
                                             {double(zone.right), double(zone.top)},
                                             {double(zone.right), double(zone.bottom)},
                                             {double(zone.left), double(zone.bottom)}};
                control.drawOutline(points);
            }
            break;
        }
        default: break;
    }
    control.showFrame();
}
