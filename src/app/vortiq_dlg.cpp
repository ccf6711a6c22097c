/*
 * Runs the capture window as a Qt widget that owns the video source, the Vortiq engine and the
 * message sink the engine reports through, and relays between them and the CaptureWindowLogic held
 * in logic_. Engine messages arrive as EngineMessageEvent in customEvent; each handler updates
 * logic_, then updateControls and redraw bring the buttons, strip, preview and message area in
 * line with it. Key-frame lists are read directly only after the engine was paused or
 * engineMayRecord_ was cleared; otherwise announcedKeyFrame reads them through the engine.
 * Settings, clock, source choice, prompts and save dialogs can be injected through Options, each
 * with a default.
 */
#include "app/vortiq_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/save_dialogs.h"
#include "ui/opengl_control.h"
#include "ui/qt_message_sink.h"
#include "capture/animation.h"
#include "capture/demo_turntable_source.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "core/string_table.h"
#include "ui/qt_text.h"

using rotalux::CaptureState;
using rotalux::RecordAction;

namespace {


// The message boxes of the running program.
class MessageBoxPrompts final : public CVortiqDlg::Prompts {
public:
    // parent_ is not owned; each box is modal over it and uses the shared caption.
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}
    QMessageBox::StandardButton ask(const QString& question, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override {
        return QMessageBox::question(parent_, stringText(rotalux::kMessageBoxCaption), question, buttons, defaultButton);
    }
    void warn(const QString& warning) override {
        QMessageBox::warning(parent_, stringText(rotalux::kMessageBoxCaption), warning);
    }
    void inform(const QString& information) override {
        QMessageBox::information(parent_, stringText(rotalux::kMessageBoxCaption), information);
    }

private:
    QWidget* parent_;
};

// The default source chooser: a simulated turntable with default parameters at 1280×720, driven by
// the dialog's clock.
std::unique_ptr<Vortiq::VideoSource> demoTurntable(rotalux::Clock& clock) {
    auto source = std::make_unique<Vortiq::DemoTurntableSource>(Vortiq::DemoTurntableParameters{}, clock);
    source->setFrameSize(1280, 720);
    return source;
}

// The countdown timer runs only in the Recording state (see updateControls), refreshing the
// remaining-time text twice a second.
constexpr int kCountdownRefreshMs = 500;
constexpr int kLeftPanelWidth = 240;
// kPreviewLeft and kFrameBorders are subtracted from the screen width in initDialog to get the
// widest preview allowed.
constexpr int kPreviewLeft = 250;
constexpr int kFrameBorders = 16;

}  // namespace

// ---- Construction ----

CVortiqDlg::CVortiqDlg(QWidget* parent) : CVortiqDlg(Options{}, parent) {}

// Every option left null falls back to a default: global settings, the shared real clock, the demo
// turntable, message boxes through ask and warn, and a ModalSaveDialogs owned by the dialog.
CVortiqDlg::CVortiqDlg(Options options, QWidget* parent)
    : QWidget(parent),
      settings_(options.settings != nullptr ? *options.settings : rotalux::Settings::instance()),
      clock_(options.clock != nullptr ? *options.clock : rotalux::RealClock::shared()),
      chooseSource_(options.chooseSource ? std::move(options.chooseSource) : SourceChooser(demoTurntable)),
      prompts_(options.prompts),
      saveDialogs_(options.saveDialogs),
      screenHeight_(options.screenHeight),
      screenWidth_(options.screenWidth) {
    sourceWorkflow_ = options.sourceWorkflow;
    if (saveDialogs_ == nullptr) {
        ownSaveDialogs_ = std::make_unique<ModalSaveDialogs>();
        saveDialogs_ = ownSaveDialogs_.get();
    }
    editWorkflow_ = options.editWorkflow;
    // The image-edit hook is set only when an edit workflow was given; it forwards the button id
    // and dialog to editForSave.
    if (editWorkflow_ != nullptr)
        imageEditHook_ = [this](int buttonId, CSaveSettingsDlg& dialog) { return editForSave(buttonId, dialog); };
    // The sink must exist before the engine, which receives a pointer to it at construction and
    // reports through it.
    sink_ = std::make_unique<QtMessageSink>(this);
    // The engine starts idle and paused, without a source.
    engine_ = std::make_unique<Vortiq::System>(sink_.get(), settings_, clock_);
    engine_->pause();
    // Controls are built before initDialog, which styles them and may attach a source whose
    // messages update them.
    createControls();
    initDialog();
}

CVortiqDlg::~CVortiqDlg() {
    // The engine quits and is destroyed before closeSource, because attachSource gave it a raw
    // pointer to the source.
    engine_->quit();
    engine_.reset();
    closeSource();
}

// Finds a control by the name "control<id>" set by the named helpers; gives null when no child has
// that id.
QWidget* CVortiqDlg::control(int id) const { return findChild<QWidget*>(QStringLiteral("control%1").arg(id)); }

QString CVortiqDlg::messageText() const { return messageArea_->text(); }

void CVortiqDlg::createControls() {
    auto named = [](QWidget* widget, int id) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        return widget;
    };
    leftPanel_ = createLeftPanel();

    strip_ = new COpenGLControl(this);
    strip_->setPaintRoutine([this](COpenGLControl& c) { paintStrip(c); });
    preview_ = new COpenGLControl(this);
    preview_->setPaintRoutine([this](COpenGLControl& c) { paintPreview(c); });

    previousPicture_ = new QToolButton(this);
    previousPicture_->setArrowType(Qt::LeftArrow);
    named(previousPicture_, kPreviousPicture);
    nextPicture_ = new QToolButton(this);
    nextPicture_->setArrowType(Qt::RightArrow);
    named(nextPicture_, kNextPicture);
    connect(previousPicture_, &QToolButton::clicked, this, [this] { stepKeyFrame(false); });
    connect(nextPicture_, &QToolButton::clicked, this, [this] { stepKeyFrame(true); });

    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    named(scrollBar_, kScrollBar);
    scrollBar_->setTracking(false);  // the strip follows the thumb when it is released
    // actionTriggered comes before the value changes, which lets onScrollAction cancel a page step
    // before it applies.
    connect(scrollBar_, &QScrollBar::actionTriggered, this, &CVortiqDlg::onScrollAction);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &CVortiqDlg::onScrollValueChanged);

    messageLabel_ = new QLabel(QStringLiteral("系统提示："), this);
    named(messageLabel_, kMessageLabel);
    messageArea_ = new QLabel(this);
    named(messageArea_, kMessageArea);
    messageArea_->setWordWrap(true);
    messageArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageArea_->setAutoFillBackground(true);

    countdownTimer_ = new QTimer(this);
    countdownTimer_->setInterval(kCountdownRefreshMs);
    connect(countdownTimer_, &QTimer::timeout, this, &CVortiqDlg::refreshMessage);

    // Mouse events on preview and strip and hover events on the trigger combo reach eventFilter;
    // trigger_ already exists because createLeftPanel ran first.
    preview_->installEventFilter(this);
    strip_->installEventFilter(this);
    trigger_->installEventFilter(this);
    // Keys reach the window before any control handles them.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // The window itself can take focus, so keyPressEvent sees the arrows when no child holds
    // focus.
    setFocusPolicy(Qt::StrongFocus);
}

// Builds the left column from top to bottom: tree, description, trigger, the three timing rows,
// two check boxes, the recording-mode pair and the step and record buttons. Widgets the dialog
// looks up later get object names.
QWidget* CVortiqDlg::createLeftPanel() {
    auto* panel = new QWidget(this);
    auto named = [](QWidget* widget, int id) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        return widget;
    };
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    tree_ = new QTreeWidget(panel);
    named(tree_, kTree);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CVortiqDlg::onTreeSelectionChanged);
    column->addWidget(tree_, 1);

    column->addWidget(named(new QLabel(QStringLiteral("动画描述："), panel), kDescriptionLabel));
    description_ = new QLineEdit(panel);
    named(description_, kDescription);
    // textEdited ignores the setText in selectSequence, so loading a sequence's name never marks
    // the animation modified.
    connect(description_, &QLineEdit::textEdited, this, &CVortiqDlg::onDescriptionEdited);
    column->addWidget(description_);

    triggerLabel_ = new QLabel(panel);
    named(triggerLabel_, kTriggerLabel);
    column->addWidget(triggerLabel_);
    trigger_ = new QComboBox(panel);
    named(trigger_, kTrigger);
    // activated fires only on a user choice, not on the refilling in applyComboMode.
    connect(trigger_, &QComboBox::activated, this, &CVortiqDlg::onTriggerActivated);
    column->addWidget(trigger_);

    // Each row is a label, a 52-pixel edit and a unit label. The edit reports every keystroke to
    // onTimingEdited and its end of editing to onTimingEditFinished, both keyed by the edit's id.
    auto timingRow = [&](int labelId, const char* label, int editId, int unitId, const char* unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(named(new QLabel(QString::fromUtf8(label), panel), labelId));
        auto* edit = new QLineEdit(panel);
        named(edit, editId);
        edit->setFixedWidth(52);
        connect(edit, &QLineEdit::textEdited, this, [this, editId](const QString& t) { onTimingEdited(editId, t); });
        connect(edit, &QLineEdit::editingFinished, this, [this, editId] { onTimingEditFinished(editId); });
        row->addWidget(edit);
        row->addWidget(named(new QLabel(QString::fromUtf8(unit), panel), unitId));
        row->addStretch(1);
        column->addLayout(row);
        return edit;
    };
    period_ = timingRow(kPeriodLabel, "转盘周期：", kPeriod, kPeriodUnit, "秒");
    // The still row and the span row are alternatives; initTimingControls shows one of them
    // according to a setting.
    still_ = timingRow(kStillLabel, "物体保持静止", kStill, kStillUnit, "秒后添加新的画面");
    span_ = timingRow(kSpanLabel, "录制一张画面的间隔时间：", kSpan, kSpanUnit, "秒");

    monitor_ = new QCheckBox(QStringLiteral("开始拍照前监测转盘"), panel);
    named(monitor_, kMonitorTurntable);
    connect(monitor_, &QCheckBox::clicked, this, &CVortiqDlg::onMonitorToggled);
    column->addWidget(monitor_);
    // Nothing reads this box; it keeps its place and text in the window.
    synchronised_ = new QCheckBox(QStringLiteral("启动同步转盘拍照"), panel);
    named(synchronised_, kSynchronisedTurntable);
    column->addWidget(synchronised_);

    auto* modes = new QHBoxLayout;
    photoRecording_ = new QRadioButton(QStringLiteral("拍照录制"), panel);
    named(photoRecording_, kPhotoRecording);
    previewRecording_ = new QRadioButton(QStringLiteral("预览录制"), panel);
    named(previewRecording_, kPreviewRecording);
    // 1 and 2 are the values stored as VideoSource/KeyFrameSource; initTimingControls reads 1 as
    // photo recording.
    connect(photoRecording_, &QRadioButton::clicked, this, [this] { onRecordingModeClicked(1); });
    connect(previewRecording_, &QRadioButton::clicked, this, [this] { onRecordingModeClicked(2); });
    modes->addWidget(photoRecording_);
    modes->addWidget(previewRecording_);
    column->addLayout(modes);

    auto* buttons = new QHBoxLayout;
    previousStep_ = new QPushButton(QStringLiteral("< 上一步"), panel);
    named(previousStep_, kPreviousStep);
    record_ = new QPushButton(stringText(162), panel);
    named(record_, kRecord);
    // Neither button becomes the default button, so Return does not press them.
    record_->setAutoDefault(false);
    previousStep_->setAutoDefault(false);
    connect(record_, &QPushButton::clicked, this, &CVortiqDlg::onRecordClicked);
    connect(previousStep_, &QPushButton::clicked, this, &CVortiqDlg::previousStep);
    buttons->addWidget(previousStep_);
    buttons->addWidget(record_);
    column->addLayout(buttons);
    return panel;
}

void CVortiqDlg::initDialog() {
    // The message area: magenta text on the button face.
    QFont messageFont(QStringLiteral("宋体"));
    messageFont.setPixelSize(14);
    messageFont.setWeight(QFont::Normal);
    messageArea_->setFont(messageFont);
    QPalette palette = messageArea_->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 255));
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    messageArea_->setPalette(palette);
    // The bar's range equals the strip's position range, so redraw and onScrollValueChanged copy
    // values between them unchanged.
    scrollBar_->setRange(0, rotalux::KeyFrameStrip::kMaxPosition);
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(0);

    previousPicture_->setToolTip(stringText(149));
    nextPicture_->setToolTip(stringText(150));
    span_->setToolTip(stringText(277));
    period_->setToolTip(stringText(285));

    const rotalux::LayoutSettings layoutSettings = rotalux::LayoutSettings::read(settings_);
    // Without a primary screen a 1366×768 area is assumed; injected sizes above 0 replace either
    // dimension.
    const QSize available = QApplication::primaryScreen() != nullptr
                                ? QApplication::primaryScreen()->availableGeometry().size()
                                : QSize(1366, 768);
    int32_t screenHeight = screenHeight_ > 0 ? screenHeight_ : available.height();
    const int32_t screenWidth = screenWidth_ > 0 ? screenWidth_ : available.width();
    // The main frame's title, menu, tool and status bars may need more than WindowBorder.
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget())) {
        int32_t chrome = style()->pixelMetric(QStyle::PM_TitleBarHeight) + kFrameBorders;
        for (QWidget* bar : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<QMenuBar*>(bar) || qobject_cast<QToolBar*>(bar) || qobject_cast<QStatusBar*>(bar))
                chrome += bar->sizeHint().height();
        // Only the chrome beyond LayoutSettings' windowBorder is taken off, never added. Example:
        // chrome 90 with a border of 60 removes 30 pixels.
        screenHeight -= std::max(0, chrome - layoutSettings.windowBorder);
    }
    maxPreviewHeight_ = rotalux::maxPreviewHeight(screenHeight, layoutSettings);
    // Example: a 1920-pixel-wide screen leaves 1920 - 250 - 16 - 5 = 1649 pixels for the preview.
    maxPreviewWidth_ = screenWidth - kPreviewLeft - kFrameBorders - 5;

    // The window starts with no animation; clearAnimationView resets the engine and empties the
    // tree before any source exists.
    logic_.enterNoAnimation();
    updateControls();
    redraw();
    clearAnimationView();

    // Timing controls are set up after the source is chosen, because which rows show and their
    // defaults depend on its device.
    chooseSource();
    initTimingControls();
    attachSource();
    // Without a source the first sequence is not requested, and the window stays in the
    // no-animation state.
    if (source_) {
        engine_->requestNewSequence();
        engine_->resume();
    }
}

void CVortiqDlg::initTimingControls() {
    // The photo/preview pair shows only for the two camera device ids; an unset KeyFrameSource
    // counts as 2, preview recording.
    const bool camera = source_ && (source_->deviceId() == Vortiq::VideoSource::kCanonDeviceId ||
                                    source_->deviceId() == Vortiq::VideoSource::kNikonDeviceId);
    photoRecording_->setVisible(camera);
    previewRecording_->setVisible(camera);
    if (camera) {
        const bool photos = settings_.getInt("VideoSource", "KeyFrameSource", 2) == 1;
        photoRecording_->setChecked(photos);
        previewRecording_->setChecked(!photos);
    }

    const bool whenStill = settings_.getBool("Turn", "AddTurnKeyFrameStatic", false);
    // With AddTurnKeyFrameStatic the still row shows and the span row and monitor box hide;
    // without it the reverse.
    for (int id : {kStillLabel, kStill, kStillUnit}) control(id)->setVisible(whenStill);
    for (int id : {kSpanLabel, kSpan, kSpanUnit, kMonitorTurntable}) control(id)->setVisible(!whenStill);
    if (whenStill) {
        still_->setText(qs(rotalux::msToTimingText(settings_.getInt("Turn", "AddTurnKeyFrameStaticTime", 2000))));
    } else {
        // Cameras taking photos need time per picture; live pictures can come faster.
        const bool slowSource =
            !source_ || (source_->deviceId() >= 100 && source_->keyFrameMode() != 2);
        // Example: no source, or a device id of 100 or more whose keyFrameMode is not 2, defaults
        // the span to 3000 ms; other sources default to 1000 ms.
        const int32_t spanDefault = slowSource ? 3000 : 1000;
        span_->setText(qs(rotalux::msToTimingText(settings_.getInt("Turn", "AddTurnKeyFrameSpanTime", spanDefault))));
        monitor_->setChecked(settings_.getBool("System", "MonitorTurntable", true));
    }
    // An unset period defaults to 120000 ms; msToTimingText gives the text the edit shows.
    period_->setText(qs(rotalux::msToTimingText(settings_.getInt("Turn", "Period", 120000))));
}

// ---- Engine messages ----

void CVortiqDlg::customEvent(QEvent* event) {
    // Other custom events go to the base class; engine messages not listed below are dropped
    // without emitting engineMessageHandled.
    if (event->type() != EngineMessageEvent::kType) return QWidget::customEvent(event);
    const auto& message = static_cast<const EngineMessageEvent&>(*event);
    switch (message.message()) {
        case rotalux::WM_NEW_PREVIEW_FRAME: onNewPreviewFrame(); break;
        case rotalux::WM_RECORDING_STARTED: onRecordingStarted(); break;
        case rotalux::WM_KEYFRAME_ADDED:
            onKeyFrameAdded(static_cast<int32_t>(message.wParam()), static_cast<int32_t>(message.lParam()));
            break;
        case rotalux::WM_SEQUENCE_CREATED: onSequenceCreated(); break;
        case rotalux::WM_TURN_FINISHED:
            onTurnFinished(message.wParam() != 0, static_cast<int32_t>(message.lParam()));
            break;
        case rotalux::WM_VIDEO_SOURCE_FAILED: onSourceFailed(message.wParam()); break;
        case rotalux::WM_VIDEO_SOURCE_ATTACHED: onSourceAttached(); break;
        default: return;
    }
    // Emitted after the handler has finished, so a listener sees the dialog's updated state.
    emit engineMessageHandled(message.message());
}

void CVortiqDlg::onNewPreviewFrame() {
    // While the turntable turns the preview only changes with a key frame.
    if (!source_ || engine_->isTurning()) return;
    // The handed-over buffer stays put until the viewer says it is ready again; the copy
    // keeps the picture for repaints after that.
    const rotalux::RgbImage* frame = source_->viewerReady() ? nullptr : source_->displayedFrame();
    if (frame != nullptr && !frame->empty()) {
        liveFrame_.resize(frame->width, frame->height);
        rotalux::copy(*frame, liveFrame_);
    }
    // The strip does not change with a live frame; it is redrawn with its key frames.
    preview_->update();
    refreshMessage();
}

void CVortiqDlg::onRecordingStarted() {
    if (!engineMayRecord_) return;  // stopped before the engine's answer came
    logic_.enterRecording();
    // The turn's start is unknown until a key frame reports elapsed time, or refreshMessage takes
    // the current time.
    turnStartKnown_ = false;
    updateControls();
    redraw();
}

// elapsedMs is how long the engine reports the turn has run; position goes to the logic only while
// recording is allowed.
void CVortiqDlg::onKeyFrameAdded(int32_t position, int32_t elapsedMs) {
    if (logic_.currentSequence() == nullptr) return;
    if (engineMayRecord_) {
        logic_.keyFrameAdded(position, now());
        if (engine_->isTurning()) {
            // The start is back-dated by the reported time. Example: now 50000 and elapsed 12000
            // give 38000; a negative elapsed value counts as 0.
            turnStartMs_ = now() - static_cast<uint32_t>(std::max(0, elapsedMs));
            turnStartKnown_ = true;
        }
    } else {
        // A late message: the engine no longer appends, so the list can be read.
        logic_.setKeyFrameCount(keyFrameCountWhilePaused());
        // A key frame the user has chosen since stays chosen.
        if (!logic_.keyFramePinned()) logic_.selectKeyFrame(logic_.keyFrameCount() - 1, now());
    }
    updateControls();
    redraw();
}

// Only a sequence not yet in the tree is added, so a repeated message for the same sequence
// changes nothing.
void CVortiqDlg::onSequenceCreated() {
    Vortiq::Sequence* sequence = engine_->currentSequence();
    if (sequence == nullptr || treeItems_.count(sequence) != 0) return;
    addTreeItem(sequence);
    selectTreeItem(sequence);  // the selection change selects the sequence
}

void CVortiqDlg::onTurnFinished(bool timedOut, int32_t periodMs) {
    if (!engineMayRecord_) return;  // stopped by the user meanwhile
    // Cleared first, so key-frame messages arriving after this take the late path in
    // onKeyFrameAdded.
    engineMayRecord_ = false;
    suspendPainting();
    logic_.setKeyFrameCount(keyFrameCountWhilePaused());
    Vortiq::Sequence* root = engine_->animation().root();
    // A completed turn marks root key frames lying beyond the measured period; a timed-out turn is
    // cut by the user instead.
    if (!timedOut && root != nullptr) rotalux::markKeyFramesBeyondPeriod(*root, periodMs);
    // A timed-out turn goes to the removal of extra frames, where the user picks the end.
    if (timedOut && editWorkflow_ != nullptr) {
        engine_->pause();  // the model changes under the dialog
        removeExtraFrames();
        engine_->resume();
    }
    resumePainting();
    logic_.enterReady();
    updateControls();
    redraw();
    // Fewer root key frames than Save/MinRootKeyFrames (default 10) bring the source's advice, but
    // only when the source has some.
    const int32_t minRootKeyFrames = settings_.getInt("Save", "MinRootKeyFrames", 10);
    if (root != nullptr && static_cast<int32_t>(root->keyFrames.size()) < minRootKeyFrames && source_) {
        const std::string advice = source_->tooFewPicturesAdvice();
        if (!advice.empty()) warn(qs(advice));
    }
    afterRecordedTurn();
}

// tell false skips both message boxes; the clean-up and the question about the recorded frames
// still run.
void CVortiqDlg::onSourceFailed(intptr_t outcome, bool tell) {
    engine_->attachSource(nullptr);  // pauses first
    engineMayRecord_ = false;
    // The recording has ended with the source: the window says so while the boxes are open.
    suspendPainting();
    closeSource();
    // The count is read after the source was detached, when the engine no longer appends.
    logic_.setKeyFrameCount(keyFrameCountWhilePaused());
    logic_.enterReady();
    updateControls();
    resumePainting();
    // A played turntable video that reaches its end is no broken device.
    if (tell && outcome == Vortiq::System::kSourceEnded)
        inform(QStringLiteral("视频已播放到结尾，没有更多画面了。"));
    else if (tell)
        warn(qs(rotalux::sourceFailureText(settings_.getInt("VideoSource", "Error", 0))));
    // What was recorded goes away only when the user says so; otherwise it stays in the
    // window without a source, and "< 上一步" chooses a new one.
    if (!engine_->animation().keyFrames().empty() && !askToSaveIfModified()) {
        keepAnimationWithoutSource();
        return;
    }
    // Painting pauses while the source chooser is open.
    suspendPainting();
    chooseSource();
    resumePainting();
    attachSource();
    if (source_) {
        logic_.enterReady();
        updateControls();
        redraw();
        clearAnimationView();
        // clearAnimationView has just reset the engine, so the new sequence is requested after it.
        engine_->requestNewSequence();
    }
}

void CVortiqDlg::onSourceAttached() {
    // recomputeLayout returns at once when the frame size is unchanged, so a repeated attach
    // message costs nothing.
    if (source_) recomputeLayout(source_->width(), source_->height());
}

// ---- Workflows and shared steps ----

void CVortiqDlg::chooseSource() {
    // A source workflow replaces the chooser function entirely.
    if (sourceWorkflow_ != nullptr) return chooseSourceWithWorkflow();
    source_ = chooseSource_(clock_);
    if (source_) {
        std::string name;
        // The device name is remembered only when the source reports one.
        if (source_->deviceName(name)) settings_.setString("View", "LastDeviceName", name);
    }
}

void CVortiqDlg::closeSource() {
    // The live copy is dropped even when there is no source; the viewer is unset before the source
    // closes.
    liveFrame_ = {};
    if (!source_) return;
    source_->setViewer(nullptr);
    source_->close();
    source_.reset();
}

void CVortiqDlg::attachSource() {
    // Any earlier source is detached first. With a source, the layout fits its frame, the sink
    // becomes engine owner and source viewer, and the engine resumes.
    engine_->attachSource(nullptr);
    if (!source_) return;
    recomputeLayout(source_->width(), source_->height());
    engine_->setOwner(sink_.get());
    source_->setViewer(sink_.get());
    // Tells the source its viewer is ready, so the first frame can be handed over.
    source_->setViewerReady();
    engine_->attachSource(source_.get());
    engine_->resume();
}

void CVortiqDlg::recomputeLayout(int32_t frameWidth, int32_t frameHeight) {
    // An unchanged frame size keeps the current layout.
    if (frameWidth == frameWidth_ && frameHeight == frameHeight_) return;
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    // A wide frame is limited by the screen's width as well.
    double maxHeight = maxPreviewHeight_;
    if (frameWidth > 0 && maxPreviewWidth_ > 0)
        maxHeight = std::min(maxHeight, maxPreviewWidth_ * frameHeight / frameWidth);
    layout_ = rotalux::computeCaptureLayout(frameWidth, frameHeight, maxHeight, rotalux::LayoutSettings::read(settings_));
    auto place = [](QWidget* widget, const rotalux::IntRect& r) { widget->setGeometry(r.x, r.y, r.width, r.height); };
    place(strip_, layout_.strip);
    place(previousPicture_, layout_.previousButton);
    place(nextPicture_, layout_.nextButton);
    place(scrollBar_, layout_.scrollBar);
    place(preview_, layout_.preview);
    place(messageLabel_, layout_.messageLabel);
    place(messageArea_, layout_.messageArea);
    const int32_t margin = layout_.strip.y;
    // The left panel runs from the strip's top margin to 5 pixels above the message label and is
    // at least 200 pixels tall.
    leftPanel_->setGeometry(5, margin, kLeftPanelWidth, std::max(200, layout_.messageLabel.y - margin - 5));
    setMinimumSize(std::max(layout_.messageArea.right(), layout_.preview.right() + 5), layout_.messageArea.bottom());
    // The strip logic takes the new thumbnail and strip widths, which its positions depend on.
    logic_.strip().setGeometry(layout_.thumbWidth, layout_.strip.width);
    greyShownOf_ = nullptr;
    redraw();
}

void CVortiqDlg::selectSequence(Vortiq::Sequence* sequence) {
    suspendPainting();
    // A recording engine may be appending to the list whose emptiness is read here; the
    // selection would end that recording anyway.
    engine_->pause();
    // A non-empty sequence starts on its first key frame; a null or empty one starts on none (-1).
    const int32_t index = sequence == nullptr || sequence->keyFrames.empty() ? -1 : 0;
    engine_->selectSequence(sequence, index);
    // Selecting ends any recording, so late key-frame messages take the paused path.
    engineMayRecord_ = false;
    // The count of the sequence being selected, not of the one selected before.
    logic_.selectSequence(sequence, sequence == nullptr ? 0 : static_cast<int32_t>(sequence->keyFrames.size()));
    resumePainting();
    updateControls();
    redraw();
    engine_->resume();
    // Moving the tree's item raises itemSelectionChanged; onTreeSelectionChanged then finds this
    // sequence already current, or selectingInTree_ set, and returns.
    selectTreeItem(sequence);
    // setText does not emit textEdited, so the name is not written back or marked modified.
    if (sequence != nullptr) description_->setText(qs(sequence->name));
    applyComboMode();
}

void CVortiqDlg::startRecording() {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    // Without a current sequence nothing is recorded.
    if (sequence == nullptr) return;
    engine_->pause();
    // Set before the request, so onRecordingStarted accepts the answer; a stop before it arrives
    // clears the flag and the answer is ignored.
    engineMayRecord_ = true;
    engine_->requestStartRecording();
}

// The tree is emptied with its signals blocked, so no selection handler sees the half-cleared
// state; painting resumes at the end.
void CVortiqDlg::clearAnimationView() {
    engine_->reset();
    engineMayRecord_ = false;
    logic_.forgetSequence();
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    treeItems_.clear();
    scrollBar_->setValue(0);
    resumePainting();
}

// Sequences are added in the engine's order and deleted ones are skipped.
void CVortiqDlg::rebuildTree() {
    {
        const QSignalBlocker blocker(tree_);
        tree_->clear();
        treeItems_.clear();
    }
    for (const auto& sequence : engine_->animation().sequences())
        if (!sequence->deleted) addTreeItem(sequence.get());
    tree_->expandAll();
}

void CVortiqDlg::addTreeItem(Vortiq::Sequence* sequence) {
    const QSignalBlocker blocker(tree_);
    QTreeWidgetItem* parent = nullptr;
    // A branch is placed under its parent sequence's item only if that item already exists;
    // otherwise it goes to the top level.
    if (sequence->parentKeyFrame != nullptr) {
        auto found = treeItems_.find(sequence->parentKeyFrame->sequence);
        if (found != treeItems_.end()) parent = found->second;
    }
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, qs(sequence->name));
    // The item keeps the raw sequence pointer that onTreeSelectionChanged casts back, which is
    // valid only while the sequence exists.
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(sequence)));
    treeItems_[sequence] = item;
}

void CVortiqDlg::selectTreeItem(Vortiq::Sequence* sequence) {
    auto found = treeItems_.find(sequence);
    // An unknown sequence or the item already current changes nothing, so no selection signal is
    // raised for them.
    if (found == treeItems_.end() || tree_->currentItem() == found->second) return;
    tree_->setCurrentItem(found->second);
}

void CVortiqDlg::applyComboMode() {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    const QSignalBlocker blocker(trigger_);
    trigger_->clear();
    // With no current sequence the combo stays empty and its label keeps the old text.
    if (sequence == nullptr) return;
    const rotalux::ComboMode mode = rotalux::applyComboMode(*sequence);
    triggerLabel_->setText(qs(mode.label));
    for (const std::string& item : mode.items) trigger_->addItem(qs(item));
    trigger_->setCurrentIndex(mode.selection);
}

void CVortiqDlg::updateControls() {
    // Every enabled state comes from controlStates, given the logic's state, whether key frames
    // exist and whether a source exists.
    const rotalux::ControlStates c =
        rotalux::controlStates(logic_.state(), logic_.keyFrameCount() > 0, source_ != nullptr);
    trigger_->setEnabled(c.comboEnabled);
    record_->setEnabled(c.recordEnabled);
    record_->setText(qs(c.recordText));
    for (QWidget* w : std::initializer_list<QWidget*>{monitor_, period_, still_, span_, photoRecording_, previewRecording_})
        w->setEnabled(c.timingEnabled);
    previousPicture_->setEnabled(c.stepButtonsEnabled);
    nextPicture_->setEnabled(c.stepButtonsEnabled);
    // The countdown timer runs exactly while the logic is in the Recording state.
    if (logic_.state() == CaptureState::Recording)
        countdownTimer_->start();
    else
        countdownTimer_->stop();
}

void CVortiqDlg::redraw() {
    // Signals are blocked so that copying the strip position into the bar does not call
    // onScrollValueChanged.
    const QSignalBlocker blocker(scrollBar_);
    scrollBar_->setValue(logic_.strip().position());
    preview_->update();
    strip_->update();
    refreshMessage();
}

void CVortiqDlg::refreshMessage() {
    rotalux::CaptureWindowLogic::TextInputs inputs;
    inputs.hasSource = source_ != nullptr;
    if (logic_.paintRoutine() == rotalux::PaintRoutine::recording && engine_->isTurning()) {
        inputs.turning = true;
        // Until a key frame reports elapsed time, the first refresh in a turn takes now as the
        // turn's start.
        if (!turnStartKnown_) {
            turnStartMs_ = now();
            turnStartKnown_ = true;
        }
        // Unsigned subtraction stays right across a clock wrap. Example: a start of 38000 and now
        // 50000 give 12000 ms.
        const auto elapsed = static_cast<int32_t>(now() - turnStartMs_);
        inputs.remainingSeconds = rotalux::remainingRecordingSeconds(
            engine_->period(), rotalux::setting::periodSampleTolerance2.read(settings_), elapsed);
    }
    stateText_ = qs(logic_.stateText(inputs));
    // Order of precedence: the trigger's hover text, then the timing edit hint, then the state
    // text.
    const QString& shown = !hoverText_.isEmpty() ? hoverText_ : !editHint_.isEmpty() ? editHint_ : stateText_;
    if (messageArea_->text() != shown) messageArea_->setText(shown);
}

void CVortiqDlg::resumePainting() {
    paintingSuspended_ = false;
    redraw();
}

bool CVortiqDlg::confirmStopping() {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    const bool turning = engine_->isRecording() && sequence != nullptr &&
                         sequence->kind == Vortiq::Sequence::kTurntable && engine_->isTurning();
    // The question is asked only during a turntable turn being recorded; answering No leaves the
    // engine untouched and returns false.
    if (turning && ask(stringText(165), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The engine stays paused on return; each caller decides when it resumes.
    engine_->pause();
    engineMayRecord_ = false;
    logic_.setKeyFrameCount(keyFrameCountWhilePaused());
    logic_.enterReady();
    updateControls();
    redraw();
    return true;
}

bool CVortiqDlg::askToSaveIfModified() {
    // The one place that asks whether to save before an animation may go (New, closing, a
    // failed source): true lets it go, false keeps it.
    if (!engine_->isModified()) return true;
    const auto answer = ask(stringText(187), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    return saveBeforeLeaving();
}

void CVortiqDlg::newAnimation() {
    // Nothing happens without an animation or without a source.
    if (logic_.state() == CaptureState::NoAnimation || !source_) return;
    if (!confirmStopping()) return;
    if (!askToSaveIfModified()) {
        // confirmStopping left the engine paused; cancelling the save resumes it with the
        // animation unchanged.
        engine_->resume();
        return;
    }
    logic_.enterReady();
    updateControls();
    redraw();
    clearAnimationView();
    engine_->requestNewSequence();
}

void CVortiqDlg::productSnapshot() {
    if (editWorkflow_ == nullptr) return;
    // The engine stays paused for the whole snapshot workflow and resumes on both paths.
    engine_->pause();
    Vortiq::Sequence* root = engine_->animation().root();
    if (root == nullptr || root->keyFrames.empty()) {
        warn(QString::fromStdString(rotalux::loadString(274)));  // the main animation is not recorded yet
    } else {
        editWorkflow_->productSnapshots(engine_->animation(), this);
        updateControls();
        redraw();
    }
    engine_->resume();
}

// Changes the root's key frames and reads the count directly, so it expects the engine paused;
// onTurnFinished and afterStop pause before calling it.
void CVortiqDlg::removeExtraFrames() {
    if (editWorkflow_ == nullptr) return;
    Vortiq::Sequence* root = engine_->animation().root();
    if (root == nullptr || root->keyFrames.empty()) {
        warn(QString::fromStdString(rotalux::loadString(184)));  // the animation is not finished
        return;
    }
    // Earlier marks are cleared so the choice starts from all frames, and sweep runs after the
    // user's choice.
    for (Vortiq::KeyFrame* keyFrame : root->keyFrames) keyFrame->deleted = false;
    editWorkflow_->chooseLastFrame(*root, this);
    engine_->animation().sweep();
    logic_.setKeyFrameCount(keyFrameCountWhilePaused());
    updateControls();
    redraw();
}
bool CVortiqDlg::closeRequested() {
    // The engine keeps recording while the question is open: a pause would end a turn in
    // the middle, and Cancel must leave the recording exactly as it was.
    if (!askToSaveIfModified()) return false;
    // Pause, detach, quit, then close: the engine lets go of the source before the source is
    // freed.
    engine_->pause();
    engine_->attachSource(nullptr);
    engine_->quit();
    closeSource();
    return true;
}

void CVortiqDlg::afterStop() {
    engine_->pause();
    engineMayRecord_ = false;
    logic_.setKeyFrameCount(keyFrameCountWhilePaused());
    logic_.enterReady();
    updateControls();
    redraw();
    // Stopping a turn of the main animation leaves the frames beyond one turn to remove.
    const Vortiq::Sequence* root = engine_->animation().root();
    // Removing extra frames is offered only when the stop was on the root sequence.
    if (root != nullptr && logic_.currentSequence() == root) removeExtraFrames();
    // The post-recording dialog follows here; until it resumes the engine itself the live
    // picture goes on at once.
    engine_->resume();
}

// Reads the current sequence's list directly; every caller here has first paused the engine or
// cleared engineMayRecord_.
int32_t CVortiqDlg::keyFrameCountWhilePaused() const {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    return sequence == nullptr ? 0 : static_cast<int32_t>(sequence->keyFrames.size());
}

Vortiq::KeyFrame* CVortiqDlg::announcedKeyFrame(int32_t index) const {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    // Indices beyond the count the logic knows give null, even when the engine has appended more.
    if (sequence == nullptr || index < 0 || index >= logic_.keyFrameCount()) return nullptr;
    // Through the engine's lock: the engine may be appending to this list right now.
    return engine_->announcedKeyFrame(*sequence, index);
}

// Milliseconds from the injected clock; turn start and elapsed time are both measured with it.
uint32_t CVortiqDlg::now() const { return clock_.nowMs(); }

// ---- Controls ----

void CVortiqDlg::onRecordClicked() {
    // Any record click drops a pending timing hint.
    editHint_.clear();
    switch (logic_.recordAction()) {
        case RecordAction::stop:
            afterStop();
            return;
        case RecordAction::askRerecordBranch:
            // Recording a branch again runs through the branch editor.
            if (ask(qs(rotalux::loadString(163, logic_.keyFrameCount())), QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes)
                editBranch(logic_.currentSequence());
            return;
        // Re-recording the root defaults to Yes. The sequence is emptied while the engine is
        // paused, the tree is rebuilt from the engine's sequences, the root is selected again and
        // recording starts.
        case RecordAction::askRerecordRoot: {
            if (ask(qs(rotalux::loadString(163, logic_.keyFrameCount())), QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) != QMessageBox::Yes)
                return;
            Vortiq::Sequence* sequence = logic_.currentSequence();
            engine_->pause();
            suspendPainting();
            engine_->clearSequence(*sequence);
            resumePainting();
            rebuildTree();
            selectSequence(engine_->animation().root());
            startRecording();
            return;
        }
        case RecordAction::startRecording:
            startRecording();
            return;
    }
}

void CVortiqDlg::onTreeSelectionChanged() {
    QTreeWidgetItem* item = tree_->currentItem();
    // selectingInTree_ stops re-entry while selectSequence moves the tree's current item.
    if (item == nullptr || selectingInTree_) return;
    auto* sequence = reinterpret_cast<Vortiq::Sequence*>(item->data(0, Qt::UserRole).value<quintptr>());
    // Choosing the current sequence again does nothing, except in the no-animation state, where it
    // loads the sequence.
    if (sequence == logic_.currentSequence() && logic_.state() != CaptureState::NoAnimation) return;
    selectingInTree_ = true;
    selectSequence(sequence);
    selectingInTree_ = false;
}

void CVortiqDlg::onDescriptionEdited(const QString& edited) {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    if (sequence == nullptr) return;
    // The name is trimmed. Only a real change marks the animation modified, while the tree item
    // always shows the trimmed text.
    const std::string name = edited.trimmed().toStdString();
    if (name != sequence->name) {
        sequence->name = name;
        engine_->setModified(true);
    }
    if (QTreeWidgetItem* item = tree_->currentItem()) item->setText(0, qs(name));
}

void CVortiqDlg::onTriggerActivated(int index) {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    if (sequence == nullptr || index < 0) return;
    // The combo's row number is stored as the trigger type.
    sequence->triggerType = index;
    engine_->setModified(true);
}

rotalux::TimingValue CVortiqDlg::timingValueOf(int id) {
    if (id == kPeriod) return rotalux::TimingValue::period;
    // Every id other than the period and span edits maps to the still time.
    return id == kSpan ? rotalux::TimingValue::interval : rotalux::TimingValue::stillTime;
}

void CVortiqDlg::onTimingEdited(int id, const QString& edited) {
    std::string hint;
    const std::optional<int32_t> ms = rotalux::acceptTimingText(timingValueOf(id), edited.toStdString(), &hint);
    // A value a recording cannot work with is not stored; the hint says what is accepted.
    editHint_ = ms ? QString() : qs(hint);
    refreshMessage();
    // Each accepted keystroke is stored at once, and a period also goes to the engine. Example:
    // text accepted as 90000 ms becomes Turn/Period and the engine's period.
    if (!ms) return;
    switch (id) {
        case kPeriod:
            settings_.setInt("Turn", "Period", *ms);
            engine_->setPeriod(*ms);
            break;
        case kSpan: settings_.setInt("Turn", "AddTurnKeyFrameSpanTime", *ms); break;
        case kStill: settings_.setInt("Turn", "AddTurnKeyFrameStaticTime", *ms); break;
        default: break;
    }
}

// Runs the same check as onTimingEdited, without a hint, when the edit loses focus or Return is
// pressed.
void CVortiqDlg::onTimingEditFinished(int id) {
    auto* edit = static_cast<QLineEdit*>(control(id));
    if (rotalux::acceptTimingText(timingValueOf(id), edit->text().toStdString())) return;
    // The refused text goes; the value in force comes back.
    const rotalux::IntSetting& stored = id == kPeriod ? rotalux::setting::turnPeriod
                                        : id == kSpan  ? rotalux::setting::addTurnKeyFrameSpanTime
                                                       : rotalux::setting::addTurnKeyFrameStaticTime;
    edit->setText(qs(rotalux::msToTimingText(stored.read(settings_))));
}

void CVortiqDlg::onMonitorToggled(bool on) { settings_.setBool("System", "MonitorTurntable", on); }

void CVortiqDlg::onRecordingModeClicked(int keyFrameSource) {
    photoRecording_->setChecked(keyFrameSource == 1);
    previewRecording_->setChecked(keyFrameSource == 2);
    // The choice is stored at once as 1 or 2, and the checks mirror it.
    settings_.setInt("VideoSource", "KeyFrameSource", keyFrameSource);
}

void CVortiqDlg::onScrollAction(int action) {
    // Paging is ignored: the bar moves by single units or to where the thumb is dropped.
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        scrollBar_->setSliderPosition(scrollBar_->value());
}

void CVortiqDlg::onScrollValueChanged(int value) {
    // With tracking off, this arrives only when the thumb is released or moved by a single step.
    logic_.strip().setPosition(value);
    strip_->update();
}

void CVortiqDlg::stepKeyFrame(bool forward) {
    // Redraws only when the logic actually moved to another key frame.
    if (forward ? logic_.next(now()) : logic_.previous(now())) redraw();
}

// ---- Keys and mouse ----

bool CVortiqDlg::handleKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            stepKeyFrame(false);
            return true;
        case Qt::Key_Right:
            stepKeyFrame(true);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;  // the window never closes by them
        default:
            return false;
    }
}

void CVortiqDlg::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

bool CVortiqDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent*>(event))) return true;
            break;
        case QEvent::ShortcutOverride: {
            // Line edits claim the arrows for the caret; the window takes them first.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::Enter:
            // While the pointer is over the trigger combo, the message area shows a text for the
            // current sequence's kind.
            if (watched == trigger_ && logic_.currentSequence() != nullptr) {
                hoverText_ = qs(rotalux::comboHoverText(logic_.currentSequence()->kind));
                refreshMessage();
            }
            break;
        case QEvent::Leave:
            if (watched == trigger_) {
                hoverText_.clear();
                refreshMessage();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // An imported animation has no source, and its key frames are chosen the same way.
            if ((source_ || logic_.currentSequence() != nullptr) && (watched == preview_ || watched == strip_))
                return handlePreviewMouse(event);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

bool CVortiqDlg::handlePreviewMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Positions in preview coordinates, also when the pointer is over the strip.
    const QPointF inPreview = preview_->mapFromGlobal(mouse->globalPosition());
    bool consumed = false;
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (preview_->rect().contains(inPreview.toPoint())) {
            // A click on a key frame the user chose goes back to the live picture.
            if (logic_.state() == CaptureState::Ready && source_) logic_.backToLive();
            consumed = logic_.pressPreview(inPreview.x(), inPreview.y());
        } else if (strip_->rect().contains(strip_->mapFromGlobal(mouse->globalPosition()).toPoint())) {
            // A strip click selects the thumbnail under the pointer's x; the press is not reported
            // as consumed.
            logic_.clickStrip(static_cast<int32_t>(strip_->mapFromGlobal(mouse->globalPosition()).x()), now());
        }
    } else if (event->type() == QEvent::MouseMove) {
        consumed = logic_.movePreview(inPreview.x(), inPreview.y(), layout_.previewWidth, layout_.previewHeight);
        // A preview drag the logic accepts changes the animation, so it is marked modified.
        if (consumed) engine_->setModified(true);
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && logic_.held()) {
        consumed = logic_.releasePreview(inPreview.x(), inPreview.y());
    }
    // Every mouse event redraws; an unconsumed one goes on to the watched widget, because
    // eventFilter returns this result.
    redraw();
    return consumed;
}

QMessageBox::StandardButton CVortiqDlg::ask(const QString& question, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
    // An injected Prompts answers when given; otherwise a temporary MessageBoxPrompts shows a
    // modal box over the dialog.
    if (prompts_ != nullptr) return prompts_->ask(question, buttons, defaultButton);
    return MessageBoxPrompts(this).ask(question, buttons, defaultButton);
}

void CVortiqDlg::warn(const QString& warning) {
    // Same choice as ask: the injected Prompts when given, else a modal warning box.
    if (prompts_ != nullptr) return prompts_->warn(warning);
    MessageBoxPrompts(this).warn(warning);
}
