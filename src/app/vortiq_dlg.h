#pragma once
// The main capture window: the tree of sequences and their properties, the capture timing
// settings, the key-frame strip with its scroll bar and stepping buttons, the large preview
// and the message area. It owns the capture engine and the current frame source, turns the
// user's Record and Stop into engine requests and answers every message the engine posts.
//
// Threads: everything here runs on the user-interface thread. The engine's model is read or
// changed only while the engine is paused, with one exception that needs no pause: the key
// frames the engine has announced (their pictures never change once posted), which are read
// through the engine's announcedKeyFrame() under the lock the engine appends under, for the
// root turn and every branch alike.

#include <QMessageBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/capture_window_logic.h"
#include "app/save_dialogs.h"
#include "app/edit_workflow.h"
#include "ui/source_workflow.h"
#include "core/frame_image.h"

class COpenGLControl;
class CSequenceDlg;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QtMessageSink;

namespace rotalux {
class Clock;
class Settings;
}  // namespace rotalux

namespace Vortiq {
class KeyFrame;
class Sequence;
class System;
class VideoSource;
}  // namespace Vortiq

class CVortiqDlg : public QWidget {
    Q_OBJECT
public:
    // Control ids of the window's template; each control's objectName is "control<id>".
    enum ControlId : int {
        kTree = 1037,
        kDescriptionLabel = 1111,
        kDescription = 1038,
        kTriggerLabel = 1026,
        kTrigger = 1042,
        kPeriodLabel = 1203,
        kPeriod = 1207,
        kPeriodUnit = 1204,
        kStillLabel = 1199,
        kStill = 1198,
        kStillUnit = 1200,
        kSpanLabel = 1201,
        kSpan = 1192,
        kSpanUnit = 1202,
        kMonitorTurntable = 1209,
        kSynchronisedTurntable = 32791,
        kPhotoRecording = 1140,
        kPreviewRecording = 1141,
        kPreviousStep = 1031,
        kRecord = 1000,
        kPreviousPicture = 1052,
        kNextPicture = 1053,
        kScrollBar = 1035,
        kMessageLabel = 1003,
        kMessageArea = 1001,
    };

    // The message boxes the window shows, titled with the system-message caption
    // (string-table entry 140); tests answer them instead.
    class Prompts {
    public:
        virtual ~Prompts() = default;
        virtual QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
        virtual void warn(const QString& text) = 0;
        virtual void inform(const QString& text) = 0;
    };

    // The frame source chosen at start-up and after a source failed; null when the user gives
    // up. Until the source selection dialog exists this is the demo turntable.
    using SourceChooser = std::function<std::unique_ptr<Vortiq::VideoSource>(rotalux::Clock&)>;

    struct Options {
        rotalux::Settings* settings = nullptr;  // the process-wide one when null
        rotalux::Clock* clock = nullptr;        // the real clock when null
        SourceChooser chooseSource;             // the demo turntable at 1280 x 720 when empty
        Prompts* prompts = nullptr;             // message boxes when null; not owned
        int32_t screenHeight = 0;               // the primary screen's available height when 0
        int32_t screenWidth = 0;                // the primary screen's available width when 0
        // The source selection dialogs (start-up, source failure, "< 上一步"); not owned. When
        // set, chooseSource above is not used.
        SourceWorkflow* sourceWorkflow = nullptr;
        // The save dialogs; modal dialogs when null. Not owned.
        SaveDialogs* saveDialogs = nullptr;
        // The snapshot and last-frame dialogs; not owned. Without them Ctrl+P and the removal
        // of extra frames do nothing.
        EditWorkflow* editWorkflow = nullptr;
    };

    explicit CVortiqDlg(QWidget* parent = nullptr);
    CVortiqDlg(Options options, QWidget* parent = nullptr);
    // Quits the engine before the source it reads goes away.
    ~CVortiqDlg() override;

    // The main frame's close: false keeps the window open (the user cancelled the question
    // whether to save). Afterwards the engine has quit and the source is closed.
    bool closeRequested();

    rotalux::CaptureState state() const { return logic_.state(); }
    const rotalux::CaptureWindowLogic& logic() const { return logic_; }
    const rotalux::CaptureLayout& layoutNumbers() const { return layout_; }
    Vortiq::System& engine() { return *engine_; }
    // Runs the branch editor (exec() unless a test answers it); its result code.
    std::function<int(CSequenceDlg&)> runBranchEditor;
    Vortiq::VideoSource* source() const { return source_.get(); }
    QWidget* control(int id) const;
    COpenGLControl* previewControl() const { return preview_; }
    COpenGLControl* stripControl() const { return strip_; }
    // The text the message area shows.
    QString messageText() const;
    // The image-processing buttons of the save settings dialog open the editing dialogs here.
    void setImageEditHook(ImageEditHook hook) { imageEditHook_ = std::move(hook); }
    // The user cancelled the source selection at start-up: the program ends without the window.
    bool sourceChoiceCancelled() const { return sourceChoiceCancelled_; }

public slots:
    // The frame's commands. Save, snapshots, branches and the device settings are the later
    // workflows; until they exist they do nothing visible.
    void newAnimation();
    void save();
    void productSnapshot();
    // The removal of the frames beyond one turn (after Stop, a timed-out turn, a video
    // import): the user picks the last frame of the turn; the engine must be paused.
    void removeExtraFrames();
    void insertBranch();
    void deleteBranch();
    void deviceSettings();

signals:
    // After the window has answered an engine message (for tests and tools).
    void engineMessageHandled(int message);

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    QWidget* createLeftPanel();
    void initDialog();
    void initTimingControls();

    // Engine messages.
    void onNewPreviewFrame();
    void onRecordingStarted();
    void onKeyFrameAdded(int32_t position, int32_t elapsedMs);
    void onSequenceCreated();
    void onTurnFinished(bool timedOut, int32_t periodMs);
    // tell: the window says why (false when a dialog that saw the failure already has).
    void onSourceFailed(intptr_t outcome, bool tell = true);
    void onSourceAttached();

    // Controls.
    void onRecordClicked();
    void onTreeSelectionChanged();
    void onDescriptionEdited(const QString& text);
    void onTriggerActivated(int index);
    void onTimingEdited(int id, const QString& text);
    void onTimingEditFinished(int id);
    static rotalux::TimingValue timingValueOf(int id);
    void onMonitorToggled(bool on);
    void onRecordingModeClicked(int keyFrameSource);
    void onScrollAction(int action);
    void onScrollValueChanged(int value);
    void stepKeyFrame(bool forward);
    bool handleKey(QKeyEvent* event);
    bool handlePreviewMouse(QEvent* event);

    // Steps shared by the workflows.
    void attachSource();
    void recomputeLayout(int32_t frameWidth, int32_t frameHeight);
    void selectSequence(Vortiq::Sequence* sequence);
    void startRecording();
    void clearAnimationView();
    void rebuildTree();
    // The branch editor for a new branch (null) or the given one recorded again; then the
    // tree, the selection and the source go back to this window.
    void editBranch(Vortiq::Sequence* again);
    void addTreeItem(Vortiq::Sequence* sequence);
    void selectTreeItem(Vortiq::Sequence* sequence);
    void applyComboMode();
    void updateControls();
    void redraw();
    void refreshMessage();
    void suspendPainting() { paintingSuspended_ = true; }
    void resumePainting();
    bool confirmStopping();
    // Ask to save if modified: Cancel gives false, No true, Yes the save's result.
    bool askToSaveIfModified();
    // ---- Saving (vortiq_dlg_save.cpp) ----
    // The save workflow; false when the user must stay where he is.
    bool saveAnimation();
    // The save settings, progress and confirmation for the animation; see the .cpp.
    bool saveDialogFlow(int32_t frameWidth, int32_t frameHeight);
    bool validateSequences();
    // The photos a camera took for the key frames, brought to disk before anything is saved;
    // false (the user told why) when the save cannot go on.
    bool completeSourcePictures();
    // The source failed under a save: answered as the engine's failure message once the save
    // flow has ended.
    void sourceFailedDuringSave();
    bool saveImportedAnimation();
    // The save settings dialog's picture editing buttons, on the key frames it would publish.
    std::optional<Vortiq::PictureSize> editForSave(int buttonId, CSaveSettingsDlg& dialog);
    void afterRecordedTurn();
    // The one place a successful save is confirmed to the user.
    void confirmSaved(int type, const std::string& outputPath);
    // The Yes of the question whether to save: true once the animation is saved.
    bool saveBeforeLeaving();
    // ---- end of saving ----
    void afterStop();
    void chooseSource();
    // ---- Frame source workflow (vortiq_dlg_source.cpp) ----
    void chooseSourceWithWorkflow();
    void previousStep();
    void showImportedAnimation();
    // After a failed source the user kept the recording: it stays shown, without a source.
    void keepAnimationWithoutSource();
    void inform(const QString& text);
    // ---- end of the frame source workflow ----
    void closeSource();
    int32_t keyFrameCountWhilePaused() const;
    Vortiq::KeyFrame* announcedKeyFrame(int32_t index) const;
    uint32_t now() const;

    // Painting.
    void paintPreview(COpenGLControl& control);
    void paintReady(COpenGLControl& control);
    void paintRecording(COpenGLControl& control);
    void paintBranch(COpenGLControl& control);
    void paintStrip(COpenGLControl& control);
    bool drawKeyFrame(COpenGLControl& control, Vortiq::KeyFrame* keyFrame);

    // Message boxes.
    QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton);
    void warn(const QString& text);

    rotalux::Settings& settings_;
    rotalux::Clock& clock_;
    SourceChooser chooseSource_;
    SourceWorkflow* sourceWorkflow_ = nullptr;
    EditWorkflow* editWorkflow_ = nullptr;
    bool sourceChoiceCancelled_ = false;
    Prompts* prompts_;
    SaveDialogs* saveDialogs_;
    std::unique_ptr<SaveDialogs> ownSaveDialogs_;
    ImageEditHook imageEditHook_;
    int32_t screenHeight_;
    int32_t screenWidth_;
    double maxPreviewHeight_ = 0;
    double maxPreviewWidth_ = 0;

    rotalux::CaptureWindowLogic logic_;
    rotalux::CaptureLayout layout_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    bool paintingSuspended_ = false;
    // The engine may append key frames (after a start-recording request, until it stops).
    bool engineMayRecord_ = false;
    bool turnStartKnown_ = false;
    uint32_t turnStartMs_ = 0;
    QString hoverText_;
    // Why the last timing edit was refused; shown until an accepted edit or Record.
    QString editHint_;
    QString stateText_;
    std::map<Vortiq::Sequence*, QTreeWidgetItem*> treeItems_;
    bool selectingInTree_ = false;

    // The last live frame handed over by the source, kept for repaints between frames.
    rotalux::RgbImage liveFrame_;
    // The strip composed of its visible thumbnails, and the grey key frame of a branch.
    rotalux::RgbImage stripImage_;
    rotalux::RgbImage greyShown_;
    const Vortiq::KeyFrame* greyShownOf_ = nullptr;

    // Controls (children of this window).
    QTreeWidget* tree_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLabel* triggerLabel_ = nullptr;
    QComboBox* trigger_ = nullptr;
    QLineEdit* period_ = nullptr;
    QLineEdit* still_ = nullptr;
    QLineEdit* span_ = nullptr;
    QCheckBox* monitor_ = nullptr;
    QCheckBox* synchronised_ = nullptr;
    QRadioButton* photoRecording_ = nullptr;
    QRadioButton* previewRecording_ = nullptr;
    QPushButton* previousStep_ = nullptr;
    QPushButton* record_ = nullptr;
    QToolButton* previousPicture_ = nullptr;
    QToolButton* nextPicture_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* messageArea_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    COpenGLControl* strip_ = nullptr;
    COpenGLControl* preview_ = nullptr;
    QTimer* countdownTimer_ = nullptr;

    // Destroyed in reverse: the engine first, then the source it read, then the sink.
    std::unique_ptr<QtMessageSink> sink_;
    std::unique_ptr<Vortiq::VideoSource> source_;
    std::unique_ptr<Vortiq::System> engine_;
};
