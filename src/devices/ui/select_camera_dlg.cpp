/*
 * The dialog where the frames' origin is picked, either a live device or a file import. In camera
 * mode, choosing a device entry opens a trial source, which is either the given source or one made
 * by the factory. The trial source is attached to the running engine, and its frames arrive as
 * engine messages that are copied into shownFrame_ and painted in the preview. In import mode the
 * user picks a video, a saved set's data file or a list of pictures. A video is extracted at Next
 * by a VideoImportJob that a timer polls, and its end presses Next again. Next, Cancel, Esc-free
 * closing and reject all leave through endWith, and the shared maySwitchInputType flag is cleared
 * at the first Next.
 */
#include "devices/ui/select_camera_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/opengl_control.h"
#include "ui/qt_message_sink.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/camera/nikon_camera_layer.h"
#include "ui/qt_text.h"
#include "ui/dialog_widgets.h"
#include "devices/ui/frame_source_factory.h"
#include "devices/ui/video_import_job.h"

using Vortiq::ImportKind;

namespace {

// The import job is polled once a second, which is also how often its newest frame reaches the
// preview.
constexpr int kImportPollMs = 1000;
// The picture list is kept at least 20 pixels wider than this column.
constexpr int kPictureColumnWidth = 500;


}  // namespace

CSelectCameraDlg::CSelectCameraDlg(Options options, QWidget* parent)
    : QDialog(parent),
      settings_(options.settings != nullptr ? *options.settings : rotalux::Settings::instance()),
      engine_(*options.engine),
      given_(options.givenSource),
      maySwitchInputType_(options.maySwitchInputType != nullptr ? options.maySwitchInputType : &ownFlag_),
      factory_(*options.factory),
      services_(options.messages, options.files),
      screenHeight_(options.screenHeight) {
    sink_ = std::make_unique<QtMessageSink>(this);
    // The usable screen size replaces the given height, and resizePreview fits the preview to that
    // height.
    screen_ = usableScreenSize(options.screenWidth, options.screenHeight);
    screenHeight_ = screen_.height();
    setWindowTitle(QStringLiteral("图片来源"));
    createControls();

    // Once the flag is false, the input type can no longer be switched here.
    const bool maySwitch = *maySwitchInputType_;
    cameraInput_->setEnabled(maySwitch);
    importInput_->setEnabled(maySwitch);
    // The panels of the chosen input type first: the size is measured without the others.
    setInputType(settings_.inputType() == Vortiq::kImportInput ? Vortiq::kImportInput : Vortiq::kCameraInput);
    // With no trial source open, the preview takes the size stored in the settings, so the dialog
    // has its size before any frame arrives.
    if (trial_ == nullptr) {
        const Vortiq::PreviewSize stored = Vortiq::storedPreviewSize(settings_);
        resizePreview(stored.width, stored.height);
    }
}

CSelectCameraDlg::~CSelectCameraDlg() {
    importJob_.reset();
    // The engine's source is detached only if this dialog attached one.
    if (trial_ != nullptr) engine_.attachSource(nullptr);
    // Engine messages are given up only if this dialog took them over.
    if (ownsEngineMessages_) engine_.setOwner(nullptr);
    // The sink dies with the dialog, so a source still pointing its viewer at it is cleared. A
    // viewer set elsewhere is left as it is.
    for (Vortiq::VideoSource* source : {given_, created_.get()})
        if (source != nullptr && source->viewer() == sink_.get()) source->setViewer(nullptr);
    // A created source that was never taken is closed; one handed out by takeCreatedSource leaves
    // created_ empty.
    if (created_) created_->close();
}

// Finds the widget by the name that named() gave it for the id.
QWidget* CSelectCameraDlg::control(int id) const { return findChild<QWidget*>(controlName(id)); }

QString CSelectCameraDlg::messageText() const { return messageArea_->text(); }

// Video is the fallback when neither of the other two radios is checked.
ImportKind CSelectCameraDlg::importKind() const {
    if (savedSetImport_->isChecked()) return ImportKind::savedPictureSet;
    if (picturesImport_->isChecked()) return ImportKind::anyPictures;
    return ImportKind::videoFile;
}

std::unique_ptr<Vortiq::VideoSource> CSelectCameraDlg::takeCreatedSource() {
    // The viewer is cleared so that the handed-out source no longer posts to this dialog's sink.
    if (created_ && created_->viewer() == sink_.get()) created_->setViewer(nullptr);
    return std::move(created_);
}

// ---- Controls ----

void CSelectCameraDlg::createControls() {
    auto* layout = new QVBoxLayout(this);
    auto* inputRow = new QHBoxLayout;
    cameraInput_ = named(new QRadioButton(QStringLiteral("相机/摄像头"), this), kCameraInput);
    importInput_ = named(new QRadioButton(QStringLiteral("文件导入"), this), kImportInput);
    inputRow->addWidget(cameraInput_);
    inputRow->addWidget(importInput_);
    inputRow->addStretch();
    layout->addLayout(inputRow);
    // clicked fires only on user action, so the setChecked calls in setInputType do not call back
    // into it.
    connect(cameraInput_, &QRadioButton::clicked, this, [this] { setInputType(Vortiq::kCameraInput); });
    connect(importInput_, &QRadioButton::clicked, this, [this] { setInputType(Vortiq::kImportInput); });

    devicePanel_ = createDevicePanel();
    importPanel_ = createImportPanel();
    layout->addWidget(devicePanel_);
    layout->addWidget(importPanel_);

    auto* centre = new QHBoxLayout;
    preview_ = new COpenGLControl(this);
    preview_->setPaintRoutine([this](COpenGLControl& c) { paintPreview(c); });
    centre->addWidget(preview_);
    // picturesPanel_ is built inside createImportPanel, so that call has to come before this line.
    centre->addWidget(picturesPanel_, 1);
    layout->addLayout(centre);

    messageArea_ = named(new QLabel(this), kMessageArea);
    styleMessageArea(*messageArea_, QColor(0, 0, 255));
    layout->addWidget(messageArea_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    next_ = named(new QPushButton(QStringLiteral("下一步(N) >"), this), kNext);
    cancel_ = named(new QPushButton(QStringLiteral("取消"), this), kCancel);
    for (QPushButton* button : {next_, cancel_}) {
        // With autoDefault off, Enter does not press these buttons; Next has its own N key.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(next_, &QPushButton::clicked, this, &CSelectCameraDlg::pressNext);
    connect(cancel_, &QPushButton::clicked, this, &CSelectCameraDlg::pressCancel);

    importTimer_ = new QTimer(this);
    importTimer_->setInterval(kImportPollMs);
    // The timer is started only by importVideoFile and stopped when the job ends or is cancelled.
    connect(importTimer_, &QTimer::timeout, this, &CSelectCameraDlg::pollVideoImport);
}

QWidget* CSelectCameraDlg::createDevicePanel() {
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(named(new QLabel(QStringLiteral("请选择视频设备:"), panel), kDeviceLabel));
    device_ = named(new QComboBox(panel), kDevice);
    device_->setMinimumContentsLength(32);
    // The filter shows a hint while the mouse is over the device list.
    device_->installEventFilter(this);
    nikonModel_ = named(new QComboBox(panel), kNikonModel);
    nikonModel_->hide();
    // Rows follow the order of nikonModels(), and chooseNikonModel relies on that to index it.
    for (const Vortiq::NikonModel& model : Vortiq::nikonModels())
        nikonModel_->addItem(QString::fromUtf8(model.name.data(), static_cast<int>(model.name.size())));
    // Nothing is selected, so the first pick also opens a source.
    nikonModel_->setCurrentIndex(-1);
    // activated comes only from the user, so the index resets in chooseDevice do not open a
    // camera.
    connect(nikonModel_, &QComboBox::activated, this, &CSelectCameraDlg::chooseNikonModel);
    auto* refresh = named(new QPushButton(QStringLiteral("刷新列表"), panel), kRefresh);
    refresh->setAutoDefault(false);
    row->addWidget(device_, 1);
    row->addWidget(nikonModel_);
    row->addWidget(refresh);
    connect(device_, &QComboBox::activated, this, &CSelectCameraDlg::chooseDevice);
    connect(refresh, &QPushButton::clicked, this, &CSelectCameraDlg::refreshDeviceList);
    return panel;
}

QWidget* CSelectCameraDlg::createImportPanel() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(named(new QLabel(QStringLiteral("请选择导入类型："), panel), kImportTypeLabel));
    videoImport_ = named(
        new QRadioButton(QStringLiteral("视频文件(*.avi *.wmv *.rm *.rmvb *.mov *.mp4 *.mpeg *.3gp ...)"), panel),
        kVideoFileImport);
    savedSetImport_ =
        named(new QRadioButton(QStringLiteral("本软件保存的图片集(包含一个animationData.xml)"), panel), kSavedSetImport);
    picturesImport_ = named(new QRadioButton(QStringLiteral("任意添加图片(*.jpg;*.jpeg;*.png)"), panel), kPicturesImport);
    for (QRadioButton* radio : {videoImport_, savedSetImport_, picturesImport_}) column->addWidget(radio);
    connect(videoImport_, &QRadioButton::clicked, this, [this] { setImportKind(ImportKind::videoFile); });
    connect(savedSetImport_, &QRadioButton::clicked, this, [this] {
        setImportKind(ImportKind::savedPictureSet);
        // The saved-set choice asks for the data file at once.
        chooseDataFile();
    });
    connect(picturesImport_, &QRadioButton::clicked, this, [this] { setImportKind(ImportKind::anyPictures); });

    videoPanel_ = new QWidget(panel);
    auto* video = new QVBoxLayout(videoPanel_);
    video->setContentsMargins(0, 0, 0, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(named(new QLabel(QStringLiteral("视频文件路径："), videoPanel_), kVideoPathLabel));
    videoPath_ = named(new QLineEdit(videoPanel_), kVideoPath);
    // The path is set only through Browse.
    videoPath_->setReadOnly(true);
    auto* browse = named(new QPushButton(QStringLiteral("浏览..."), videoPanel_), kBrowse);
    browse->setAutoDefault(false);
    pathRow->addWidget(videoPath_, 1);
    pathRow->addWidget(browse);
    video->addLayout(pathRow);
    auto* stepRow = new QHBoxLayout;
    autoRemove_ = named(new QCheckBox(QStringLiteral("自动移除超过一圈的图片"), videoPanel_), kAutoRemove);
    framesPerPicture_ = named(new QLineEdit(videoPanel_), kFramesPerPicture);
    // Frame steps from 1 to 100000 are accepted.
    framesPerPicture_->setValidator(new QIntValidator(1, 100000, framesPerPicture_));
    framesPerPicture_->setMaximumWidth(60);
    stepRow->addWidget(autoRemove_);
    stepRow->addSpacing(20);
    stepRow->addWidget(new QLabel(QStringLiteral("每隔"), videoPanel_));
    stepRow->addWidget(framesPerPicture_);
    stepRow->addWidget(new QLabel(QStringLiteral("帧导入一张图片"), videoPanel_));
    stepRow->addStretch();
    video->addLayout(stepRow);
    importingLabel_ = named(new QLabel(QStringLiteral("正在导入，请稍候..."), videoPanel_), kImporting);
    importingLabel_->hide();
    video->addWidget(importingLabel_);
    column->addWidget(videoPanel_);

    autoRemove_->setChecked(settings_.getBool("App", "AutoRemove", true));
    framesPerPicture_->setText(QString::number(settings_.getInt("App", "FramesPerPicture", 30)));
    connect(browse, &QPushButton::clicked, this, &CSelectCameraDlg::browseVideo);
    // The check box writes AutoRemove as 1 or 0 as soon as it changes.
    connect(autoRemove_, &QCheckBox::toggled, this, [this](bool on) { settings_.setInt("App", "AutoRemove", on ? 1 : 0); });
    connect(framesPerPicture_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int frames = text.toInt(&ok);
        // Only text that parses to a positive number is stored, so an emptied field keeps the last
        // stored step.
        if (ok && frames > 0) settings_.setInt("App", "FramesPerPicture", frames);
    });

    // Parented to the dialog, not the import panel, because it sits in the centre row beside the
    // preview.
    picturesPanel_ = new QWidget(this);
    auto* pictures = new QVBoxLayout(picturesPanel_);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictureList_ = named(new QTreeWidget(picturesPanel_), kPictureList);
    pictureList_->setColumnCount(1);
    pictureList_->setHeaderLabels({stringText(252)});
    pictureList_->setColumnWidth(0, kPictureColumnWidth);
    pictureList_->setRootIsDecorated(false);
    pictureList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    pictureList_->setStyleSheet(QStringLiteral("QTreeWidget::item { border: 1px solid #d0d0d0; }"));
    pictureList_->setMinimumWidth(kPictureColumnWidth + 20);
    // Drops land on the viewport, and eventFilter handles them.
    pictureList_->viewport()->setAcceptDrops(true);
    pictureList_->viewport()->installEventFilter(this);
    pictures->addWidget(pictureList_, 1);
    auto* listButtons = new QHBoxLayout;
    auto* add = named(new QPushButton(QStringLiteral("添加图片"), picturesPanel_), kAddPictures);
    auto* addFolder = named(new QPushButton(QStringLiteral("添加文件夹"), picturesPanel_), kAddFolder);
    auto* clear = named(new QPushButton(QStringLiteral("清空列表"), picturesPanel_), kClearList);
    for (QPushButton* button : {add, addFolder, clear}) {
        button->setAutoDefault(false);
        listButtons->addWidget(button);
    }
    add->setToolTip(blueTip(stringText(250)));
    addFolder->setToolTip(blueTip(stringText(251)));
    pictures->addLayout(listButtons);
    connect(add, &QPushButton::clicked, this, &CSelectCameraDlg::addPictures);
    connect(addFolder, &QPushButton::clicked, this, &CSelectCameraDlg::addFolder);
    // Clears both the path list and its rows.
    connect(clear, &QPushButton::clicked, this, [this] {
        pictures_.clear();
        pictureList_->clear();
    });
    return panel;
}

// ---- Modes ----

void CSelectCameraDlg::setInputType(int32_t type) {
    inputType_ = type;
    // The type goes to the settings object and is also written under View/InputType.
    settings_.setInputType(type);
    settings_.setInt("View", "InputType", type);
    const bool camera = type == Vortiq::kCameraInput;
    cameraInput_->setChecked(camera);
    importInput_->setChecked(!camera);
    devicePanel_->setVisible(camera);
    importPanel_->setVisible(!camera);
    // In camera mode, Next stays disabled until a trial source attaches; in import mode it is
    // enabled right away.
    next_->setEnabled(!camera);
    if (camera) {
        // inputType_ is already camera here, so setImportKind only resets the radios and the
        // stored kind.
        setImportKind(ImportKind::videoFile);
        picturesPanel_->hide();
        preview_->show();
        adjustSize();
        keepOnScreen(*this, screen_);
        fillDeviceList(false);
        // The row of the last used device, or -1 when it is not listed, in which case nothing
        // opens.
        const int32_t row = Vortiq::preselectedEntry(entries_, settings_.getString("View", "LastDeviceName"));
        if (row >= 0) chooseDevice(row);
    } else {
        // Leaving camera mode closes the trial source and blanks the preview.
        releaseTrialSource();
        shownFrame_ = {};
        preview_->update();
        setImportKind(ImportKind::videoFile);
    }
}

void CSelectCameraDlg::setImportKind(ImportKind kind) {
    settings_.setImportKind(static_cast<int>(kind));
    videoImport_->setChecked(kind == ImportKind::videoFile);
    savedSetImport_->setChecked(kind == ImportKind::savedPictureSet);
    picturesImport_->setChecked(kind == ImportKind::anyPictures);
    // Outside import mode, only the radios and the stored kind change.
    if (inputType_ != Vortiq::kImportInput) return;
    videoPanel_->setVisible(kind == ImportKind::videoFile);
    // The picture list shows only for loose pictures, and the preview only for a video.
    picturesPanel_->setVisible(kind == ImportKind::anyPictures);
    preview_->setVisible(kind == ImportKind::videoFile);
    // The video rows take room from the preview.
    if (kind == ImportKind::videoFile && !previewFrame_.isEmpty())
        resizePreview(previewFrame_.width(), previewFrame_.height());
    adjustSize();
    keepOnScreen(*this, screen_);
}

// ---- Devices ----

void CSelectCameraDlg::refreshDeviceList() { fillDeviceList(true); }

void CSelectCameraDlg::fillDeviceList(bool reopenSelection) {
    const int previousRow = device_->currentIndex();
    // Read before entries_ is replaced; with no selection the kind is -1.
    const int32_t previousKind = previousRow >= 0 ? entries_[previousRow].kind : -1;
    const QString previousName = device_->currentText();
    showMessage(stringText(254));
    // The repaint puts the message on screen before the device listing, which blocks the event
    // loop.
    messageArea_->repaint();
    entries_ = Vortiq::deviceEntries(factory_.webcamNames());
    device_->clear();
    for (const Vortiq::SourceEntry& entry : entries_) device_->addItem(qs(entry.text));
    device_->setCurrentIndex(-1);
    showMessage({});
    // A video file is asked for anew, so it is not reopened on its own.
    if (!reopenSelection || previousName.isEmpty() || previousKind == Vortiq::kVideoFileKind) return;
    // A device no longer listed leaves the list without a selection.
    const int row = device_->findText(previousName);
    if (row >= 0) {
        device_->setCurrentIndex(row);
        chooseDevice(row);
    }
}

void CSelectCameraDlg::chooseDevice(int row) {
    // -1 and out-of-range rows are ignored.
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    const int32_t kind = entries_[row].kind;
    if (device_->currentIndex() != row) device_->setCurrentIndex(row);
    // The Nikon entry shows its model list and opens nothing until a model is chosen.
    nikonModel_->setVisible(kind == Vortiq::VideoSource::kNikonDeviceId);
    if (kind == Vortiq::VideoSource::kNikonDeviceId) {
        // The device tried before is no longer the one chosen, and a camera can serve only
        // one source at a time.
        releaseTrialSource();
        nikonModel_->setCurrentIndex(-1);
        return;
    }
    std::string videoFile;
    if (kind == Vortiq::kVideoFileKind) {
        // The file is asked for on every pick; an empty answer clears the selection and opens
        // nothing.
        videoFile = services_.files().openVideoFile(this).toStdString();
        if (videoFile.empty()) {
            device_->setCurrentIndex(-1);
            return;
        }
    }
    // -1 marks that no Nikon model row is involved.
    openTrialSource(kind, videoFile, -1);
}

void CSelectCameraDlg::chooseNikonModel(int row) {
    // Rows outside the model table are ignored.
    if (row < 0 || row >= static_cast<int>(Vortiq::nikonModels().size())) return;
    if (nikonModel_->currentIndex() != row) nikonModel_->setCurrentIndex(row);
    openTrialSource(Vortiq::VideoSource::kNikonDeviceId, {}, row);
}

void CSelectCameraDlg::openTrialSource(int32_t kind, const std::string& videoFile, int nikonModelRow) {
    // The previous trial source is closed first, so a new one never opens while the old one still
    // holds a device.
    releaseTrialSource();

    showMessage(stringText(253));
    messageArea_->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Vortiq::VideoSource* source = given_;
    // reusesGivenSource decides whether the given source serves this kind as it is.
    if (!Vortiq::reusesGivenSource(given_, kind)) {
        created_ = nikonModelRow >= 0 ? factory_.createNikon(Vortiq::nikonModels()[static_cast<size_t>(nikonModelRow)])
                                      : factory_.create(kind, videoFile);
        source = created_.get();
    }
    QApplication::restoreOverrideCursor();
    showMessage({});

    // A null source, as for an unknown kind, or one that is not ready is dropped. The open-failure
    // hint appears only when a source exists, and the list is refilled without a selection.
    if (source == nullptr || !source->isReady()) {
        if (source != nullptr) services_.messages().warn(this, qs(source->openFailureHint()));
        if (created_) created_->close();
        created_.reset();
        fillDeviceList(false);
        return;
    }
    attachTrialSource(source);
}

void CSelectCameraDlg::attachTrialSource(Vortiq::VideoSource* source) {
    trial_ = source;
    const auto [width, height] = source->frameSize();
    // The frame size is stored as the preview size.
    settings_.setInt("View", "PreviewControlWidth", width);
    settings_.setInt("View", "PreviewControlHeight", height);
    resizePreview(width, height);
    // The sink takes the engine's messages and the source's viewer role before the engine resumes,
    // so the first frames already reach this dialog.
    engine_.setOwner(sink_.get());
    ownsEngineMessages_ = true;
    source->setViewer(sink_.get());
    // setViewerReady is called here and again after every frame shown in onNewFrame.
    source->setViewerReady();
    engine_.attachSource(source);
    engine_.resume();
    next_->setEnabled(true);
    keepOnScreen(*this, screen_);
}

void CSelectCameraDlg::releaseTrialSource() {
    // The engine lets go of the source before created_ is closed and destroyed.
    engine_.attachSource(nullptr);
    // Next stays enabled only in import mode.
    next_->setEnabled(inputType_ == Vortiq::kImportInput);
    if (trial_ != nullptr && trial_->viewer() == sink_.get()) trial_->setViewer(nullptr);
    trial_ = nullptr;
    // Only a source this dialog created is closed; a reused given source stays open.
    if (created_) created_->close();
    created_.reset();
}

void CSelectCameraDlg::dropFailedSource() {
    releaseTrialSource();
    shownFrame_ = {};
    preview_->update();
    fillDeviceList(false);
}

void CSelectCameraDlg::resizePreview(int32_t frameWidth, int32_t frameHeight) {
    // previewFrame_ is kept so that setImportKind can refit the preview later.
    previewFrame_ = QSize(frameWidth, frameHeight);
    // Measured with the rows of the current mode.
    layout()->activate();
    const Vortiq::PreviewSize size = Vortiq::fitPreview(frameWidth, frameHeight, screenHeight_, settings_);
    // A non-positive fitted size leaves the preview's size as it was.
    if (size.width > 0 && size.height > 0)
        preview_->setFixedSize(previewFittingScreen(*this, *preview_, QSize(size.width, size.height), screen_));
    adjustSize();
    keepOnScreen(*this, screen_);
}

// ---- Engine and source messages ----

void CSelectCameraDlg::customEvent(QEvent* event) {
    // Other custom events go to the base class.
    if (event->type() != EngineMessageEvent::kType) return QDialog::customEvent(event);
    const auto& message = static_cast<const EngineMessageEvent&>(*event);
    if (message.message() == rotalux::WM_NEW_PREVIEW_FRAME) onNewFrame();
    if (message.message() == rotalux::WM_VIDEO_SOURCE_FAILED) onSourceFailed(message.wParam());
}

void CSelectCameraDlg::onNewFrame() {
    // Frames that arrive after the trial source was released are ignored.
    if (trial_ == nullptr) return;
    const rotalux::RgbImage* frame = trial_->displayedFrame();
    // Empty frames are skipped, but setViewerReady still follows.
    if (frame != nullptr && !frame->empty()) {
        shownFrame_.resize(frame->width, frame->height);
        rotalux::copy(*frame, shownFrame_);
        preview_->update();
    }
    trial_->setViewerReady();
}

void CSelectCameraDlg::onSourceFailed(intptr_t outcome) {
    if (trial_ == nullptr) return;
    // A played video shows its turn again from the start.
    if (outcome == Vortiq::System::kSourceEnded && trial_->open()) {
        engine_.attachSource(trial_);
        engine_.resume();
        return;
    }
    warn(181);
    dropFailedSource();
}

void CSelectCameraDlg::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    if (!shownFrame_.empty()) {
        // The smaller ratio keeps the aspect. Example: a 640x480 area and a 1280x720 frame give
        // min(0.5, 0.667) = 0.5, so the frame is drawn at 640x360.
        control.setZoom(std::min(static_cast<double>(control.drawWidth()) / shownFrame_.width,
                                 static_cast<double>(control.drawHeight()) / shownFrame_.height));
        control.drawImage(shownFrame_);
    }
    control.showFrame();
}

// ---- Imports ----

void CSelectCameraDlg::browseVideo() {
    // Only the choice: the pictures are extracted at Next, with the frame step and the
    // one-turn setting as they stand then.
    const QString path = services_.files().openVideoFile(this);
    // Cancelling the file dialog keeps the earlier path.
    if (path.isEmpty()) return;
    videoPath_->setText(path);
    // Clearing the pictures makes Next extract this video again.
    pictures_.clear();
}

void CSelectCameraDlg::importVideoFile(const QString& path) {
    // Only one extraction runs at a time.
    if (importJob_) return;
    videoPath_->setText(path);
    pictures_.clear();
    // The pictures go to the video pictures folder of the run, with the options read from the
    // settings.
    importJob_ = std::make_unique<Vortiq::VideoImportJob>(path.toStdString(), settings_.runFolder(settings_.videoPicturesFolder()),
                                                          Vortiq::VideoImportOptions::fromSettings(settings_));
    importingLabel_->show();
    // The dialog takes no input while the worker extracts; Cancel still ends it.
    for (QWidget* widget : std::initializer_list<QWidget*>{importPanel_, next_, cameraInput_, importInput_})
        widget->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The override cursor and the timer start together; both pollVideoImport and pressCancel undo
    // both.
    importTimer_->start();
}

void CSelectCameraDlg::pollVideoImport() {
    if (!importJob_) return;
    if (importJob_->takeNewestFrame(shownFrame_)) preview_->update();
    // Nothing more happens until the job reports that it has finished.
    if (!importJob_->finished()) return;
    importTimer_->stop();
    const Vortiq::VideoImportResult result = importJob_->takeResult();
    importJob_.reset();
    QApplication::restoreOverrideCursor();
    importingLabel_->hide();
    importPanel_->setEnabled(true);
    // The controls come back, and the input radios are enabled only while the shared flag allows
    // it.
    next_->setEnabled(true);
    cameraInput_->setEnabled(*maySwitchInputType_);
    importInput_->setEnabled(*maySwitchInputType_);
    // The signal goes out before the result is handled, whether the extraction succeeded or not.
    emit videoImportFinished();
    if (!result.ok()) {
        // A cancelled job ends silently; any other failure warns with the job's message or a
        // fallback text.
        if (result.status != Vortiq::VideoImportStatus::Cancelled)
            services_.messages().warn(this, result.message.empty() ? stringText(287) : qs(result.message));
        return;
    }
    // With pictures present, the second pressNext skips extraction and goes on to the checks.
    pictures_.assign(result.pictures);
    pressNext();
}

void CSelectCameraDlg::chooseDataFile() {
    const QString file = services_.files().openDataFile(this);
    // Cancelling keeps the earlier folder and file name.
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    importFolder_ = info.absolutePath().toStdString();
    dataFileName_ = info.fileName().toStdString();
    // Imported at Next, like every other import.
    showMessage(file);
}

void CSelectCameraDlg::addPictures() {
    const QStringList paths = services_.files().openPictures(this);
    if (!paths.isEmpty()) addPictureBatch(paths);
}

void CSelectCameraDlg::addFolder() {
    const QString folder = services_.files().chooseFolder(this);
    if (folder.isEmpty()) return;
    // A folder without pictures gets a warning and adds nothing.
    const std::vector<std::string> found = Vortiq::picturesOfFolder(folder.toStdString());
    if (found.empty()) {
        warn(275);
        return;
    }
    QStringList paths;
    for (const std::string& path : found) paths.append(qs(path));
    addPictureBatch(paths);
}

void CSelectCameraDlg::addPictureBatch(const QStringList& paths) {
    std::vector<std::string> batch;
    for (const QString& path : paths) batch.push_back(path.toStdString());
    // Paths that cannot be imported are filtered out first.
    batch = Vortiq::importablePictures(batch);
    const size_t before = pictures_.paths().size();
    pictures_.addBatch(std::move(batch));
    // Rows are added for whatever paths the batch appended after the earlier count.
    for (size_t i = before; i < pictures_.paths().size(); ++i)
        pictureList_->addTopLevelItem(new QTreeWidgetItem(QStringList{qs(pictures_.paths()[i])}));
}

// ---- Next, Cancel, keys ----

void CSelectCameraDlg::pressNext() {
    // Next does nothing while a video is being extracted.
    if (importJob_) return;
    if (inputType_ == Vortiq::kCameraInput) {
        // A Canon source passes even when it does not report ready.
        const bool canon = trial_ != nullptr && trial_->deviceId() == Vortiq::VideoSource::kCanonDeviceId;
        if (trial_ == nullptr || (!canon && !trial_->isReady())) {
            warn(181);
            next_->setEnabled(false);
            return;
        }
        // The engine lets go of the trial source, which stays open for the set-up step.
        engine_.attachSource(nullptr);
        std::string name;
        if (trial_->deviceName(name)) settings_.setString("View", "LastDeviceName", name);
    } else {
        // A chosen video is extracted first; its end presses Next again.
        if (importKind() == ImportKind::videoFile && pictures_.paths().empty() && !videoPath_->text().isEmpty()) {
            importVideoFile(videoPath_->text());
            return;
        }
        // A nonzero result is the number of the warning to show.
        const int32_t problem = Vortiq::importNextProblem(importKind(), importFolder_, pictures_.paths().size());
        if (problem != 0) {
            warn(problem);
            return;
        }
    }
    *maySwitchInputType_ = false;
    endWith(kExitNext);
}

void CSelectCameraDlg::pressCancel() {
    // The timer is running only while an extraction runs, and only then is the cursor override
    // restored.
    importJob_.reset();
    if (importTimer_->isActive()) {
        importTimer_->stop();
        QApplication::restoreOverrideCursor();
    }
    engine_.attachSource(nullptr);
    endWith(kExitCancel);
}

void CSelectCameraDlg::endWith(int code) {
    // done makes exec return the code.
    if (trial_ != nullptr && trial_->viewer() == sink_.get()) trial_->setViewer(nullptr);
    done(code);
}

// Every other route to rejection goes through pressCancel as well.
void CSelectCameraDlg::reject() { pressCancel(); }

void CSelectCameraDlg::closeEvent(QCloseEvent* event) {
    pressCancel();
    event->accept();
}

void CSelectCameraDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // swallowed: Esc never closes the dialog
    // N without modifiers acts as the Next button, but only while it is enabled.
    if (event->key() == Qt::Key_N && event->modifiers() == Qt::NoModifier) {
        if (next_->isEnabled()) pressNext();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CSelectCameraDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == device_) {
        if (event->type() == QEvent::Enter) showMessage(stringText(255));
        if (event->type() == QEvent::Leave) showMessage({});
        // Returning false lets the device list handle the event as well.
        return false;
    }
    if (watched == pictureList_->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Drags are accepted only when they carry URLs, and no drag event reaches the list
            // itself.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) paths.append(url.toLocalFile());
            addPictureBatch(paths);
            drop->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSelectCameraDlg::showMessage(const QString& text) { messageArea_->setText(text); }

// Shows the warning whose string number is given.
void CSelectCameraDlg::warn(int stringNumber) { services_.messages().warn(this, stringText(stringNumber)); }
