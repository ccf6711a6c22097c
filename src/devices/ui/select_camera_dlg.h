#pragma once
// The frame source selection ("图片来源"): a camera or webcam, opened on trial with its
// live picture, or an import of a video file, a saved picture set or any pictures. Modal;
// its exit code is 2 (Next) or 3 (Cancel), and the caller then takes the chosen source or
// the picture list.
//
// The dialog drives the engine while it is open: the trial source is attached to it and the
// dialog receives the engine's and the source's messages. When it ends the engine is paused
// without a source; the caller attaches the chosen source again with its own owner.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "ui/dialog_services.h"
#include "devices/ui/source_selection_logic.h"

class COpenGLControl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QtMessageSink;

namespace rotalux {
class Settings;
}

namespace Vortiq {
class FrameSourceFactory;
class System;
class VideoImportJob;
class VideoSource;
}  // namespace Vortiq

class CSelectCameraDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template; each control's objectName is "control<id>".
    enum ControlId : int {
        kCameraInput = 1173,
        kImportInput = 1174,
        kDeviceLabel = 1175,
        kDevice = 1002,
        kNikonModel = 1009,
        kRefresh = 1015,
        kImportTypeLabel = 1247,
        kVideoFileImport = 1243,
        kSavedSetImport = 1244,
        kPicturesImport = 1245,
        kVideoPathLabel = 1249,
        kVideoPath = 1250,
        kBrowse = 1251,
        kAutoRemove = 1257,
        kFramesPerPicture = 1252,
        kImporting = 1256,
        kPictureList = 1157,
        kAddPictures = 1158,
        kAddFolder = 1160,
        kClearList = 1159,
        kNext = 1032,
        kCancel = 1034,
        kMessageArea = 1001,
    };
    enum ExitCode : int { kExitPrevious = 1, kExitNext = 2, kExitCancel = 3 };

    struct Options {
        rotalux::Settings* settings = nullptr;    // the process-wide one when null
        Vortiq::System* engine = nullptr;         // required
        Vortiq::VideoSource* givenSource = nullptr;  // the window's current source; not owned
        // The may-switch-input-type flag, kept by the caller across calls; cleared by Next.
        bool* maySwitchInputType = nullptr;
        Vortiq::FrameSourceFactory* factory = nullptr;  // required
        MessagePresenter* messages = nullptr;     // message boxes when null
        FileChooser* files = nullptr;             // file dialogs when null
        int32_t screenHeight = 0;                 // the primary screen's available height when 0
        int32_t screenWidth = 0;                  // the primary screen's available width when 0
    };

    explicit CSelectCameraDlg(Options options, QWidget* parent = nullptr);
    // Ends a running video import and closes a created source that was not taken.
    ~CSelectCameraDlg() override;

    int exitCode() const { return result(); }
    Vortiq::ImportKind importKind() const;
    // The source on trial (the given one or one the dialog created); null when none is open.
    Vortiq::VideoSource* chosenSource() const { return trial_; }
    // The created source, handed over; null when the chosen source is the given one.
    std::unique_ptr<Vortiq::VideoSource> takeCreatedSource();
    // The imported pictures (a video's extracted frames or the chosen pictures).
    const std::vector<std::string>& picturePaths() const { return pictures_.paths(); }
    // The folder of a saved picture set's data file, and the data file's name.
    const std::string& importFolder() const { return importFolder_; }
    const std::string& dataFileName() const { return dataFileName_; }

    QWidget* control(int id) const;
    COpenGLControl* previewControl() const { return preview_; }
    QString messageText() const;
    // True while a video import runs.
    bool importing() const { return importJob_ != nullptr; }

public slots:
    void pressNext();
    void pressCancel();
    // Chooses the entry of the device list (as the user does in the combo box).
    void chooseDevice(int row);
    // A row of the Nikon model list (shown after "尼康" was chosen).
    void chooseNikonModel(int row);
    void refreshDeviceList();
    // The pictures of an "any pictures" import, as added by a dialog, a folder or a drop.
    void addPictureBatch(const QStringList& paths);
    // Starts the import of a video file (after "浏览..." chose it).
    void importVideoFile(const QString& path);

signals:
    // A video import has ended (before Next is pressed for it).
    void videoImportFinished();

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void createControls();
    QWidget* createDevicePanel();
    QWidget* createImportPanel();
    void setInputType(int32_t type);
    void setImportKind(Vortiq::ImportKind kind);
    void fillDeviceList(bool reopenSelection);
    void releaseTrialSource();
    // Opens the source for a device-list kind and tries it.
    void openTrialSource(int32_t kind, const std::string& videoFile, int nikonModelRow);
    void dropFailedSource();
    void attachTrialSource(Vortiq::VideoSource* source);
    void resizePreview(int32_t frameWidth, int32_t frameHeight);
    void showMessage(const QString& text);
    void warn(int stringNumber);
    void onNewFrame();
    void onSourceFailed(intptr_t outcome);
    void browseVideo();
    void chooseDataFile();
    void addPictures();
    void addFolder();
    void pollVideoImport();
    void paintPreview(COpenGLControl& control);
    void endWith(int code);

    rotalux::Settings& settings_;
    Vortiq::System& engine_;
    Vortiq::VideoSource* given_;
    bool ownFlag_ = true;
    bool* maySwitchInputType_;
    Vortiq::FrameSourceFactory& factory_;
    DialogServices services_;
    int32_t screenHeight_;
    QSize screen_;
    QSize previewFrame_;  // the frame size the preview was last fitted for

    std::vector<Vortiq::SourceEntry> entries_;
    Vortiq::VideoSource* trial_ = nullptr;
    std::unique_ptr<Vortiq::VideoSource> created_;
    bool ownsEngineMessages_ = false;
    int32_t inputType_ = Vortiq::kCameraInput;
    Vortiq::PictureImportList pictures_;
    std::string importFolder_;
    std::string dataFileName_;
    std::unique_ptr<Vortiq::VideoImportJob> importJob_;
    rotalux::RgbImage shownFrame_;

    QRadioButton* cameraInput_ = nullptr;
    QRadioButton* importInput_ = nullptr;
    QWidget* devicePanel_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* nikonModel_ = nullptr;
    QWidget* importPanel_ = nullptr;
    QRadioButton* videoImport_ = nullptr;
    QRadioButton* savedSetImport_ = nullptr;
    QRadioButton* picturesImport_ = nullptr;
    QWidget* videoPanel_ = nullptr;
    QLineEdit* videoPath_ = nullptr;
    QCheckBox* autoRemove_ = nullptr;
    QLineEdit* framesPerPicture_ = nullptr;
    QLabel* importingLabel_ = nullptr;
    QWidget* picturesPanel_ = nullptr;
    QTreeWidget* pictureList_ = nullptr;
    COpenGLControl* preview_ = nullptr;
    QLabel* messageArea_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* importTimer_ = nullptr;

    // The destructor takes it away from every source and the engine before it goes.
    std::unique_ptr<QtMessageSink> sink_;
};
