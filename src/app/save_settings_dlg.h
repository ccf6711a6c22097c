#pragma once
// The save settings dialog: output type, picture size, root pictures, quality, speed, size
// limit and target path, with the image-processing buttons. A view over SaveSettingsLogic;
// exits with 1 (back), 2 (OK) or 3 (cancel).

#include <QDialog>

#include <functional>
#include <memory>

#include "app/save_dialogs.h"
#include "publish/save_settings_logic.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;
class FileChooser;

class CSaveSettingsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kFlash = 1087,
        kHtml5 = 1243,
        kGif = 1088,
        kPictures = 1122,
        kWidth = 1090,
        kHeight = 1091,
        kKeepAspect = 1095,
        kRootFrames = 1124,
        kRootLimit = 1258,
        kDirection = 1042,
        kQuality = 1189,
        kSpeed = 1097,
        kLimitSize = 1118,
        kMaxSize = 1021,
        kSingleSwf = 1187,
        kEnlargement = 1188,
        kPath = 1081,
        kBrowse = 1092,
        kLogo = 1232,
        kAdjust = 1234,
        kEraseBackground = 1235,
        kCrop = 1236,
        kRotate = 1237,
        kStartPosition = 1259,
        kBack = 1031,
    };

    // The image-processing buttons open the editing dialogs through this hook (button id);
    // the dialog then reloads the size when the hook returns a new reference size.
    using EditHook = ImageEditHook;
    // Questions (Yes/No) and warnings of OK; message boxes when not set.
    using Ask = std::function<bool(const QString& text)>;
    using Warn = std::function<void(const QString& text)>;

    CSaveSettingsDlg(rotalux::Settings& settings, Vortiq::Sequence& root, Vortiq::PictureSize frameSize,
                     QWidget* parent = nullptr);
    ~CSaveSettingsDlg() override;

    Vortiq::SaveSettingsLogic& logic() { return *logic_; }
    QWidget* control(int id) const;
    void setEditHook(EditHook hook) { editHook_ = std::move(hook); }
    // The Browse dialogs (a file to write, a folder); the real file dialogs when not set.
    // Not owned.
    void setFileChooser(FileChooser* files) { files_ = files; }
    void setPrompts(Ask ask, Warn warn) {
        ask_ = std::move(ask);
        warn_ = std::move(warn);
    }

    // The buttons, for the frame and for tests.
    void clickOk();
    void clickBack() { done(Vortiq::SaveSettingsLogic::kBack); }
    void clickBrowse() { browse(); }
    // Reloads the widgets from the logic (after a type change or an edit).
    void showLogic();

protected:
    void reject() override { done(Vortiq::SaveSettingsLogic::kCancel); }

private:
    void build();
    void takeWidgets();
    void browse();
    void focusField(Vortiq::SaveSettingsLogic::Field field);
    void warning(const QString& text);
    FileChooser& files();

    std::unique_ptr<Vortiq::SaveSettingsLogic> logic_;
    EditHook editHook_;
    Ask ask_;
    Warn warn_;
    FileChooser* files_ = nullptr;
    std::unique_ptr<FileChooser> ownFiles_;
    bool loading_ = false;
    QRadioButton* types_[4] = {};
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QCheckBox* keepAspect_ = nullptr;
    QSpinBox* rootFrames_ = nullptr;
    QLabel* rootLimit_ = nullptr;
    QComboBox* direction_ = nullptr;
    QLabel* directionLabel_ = nullptr;
    QSlider* quality_ = nullptr;
    QWidget* qualityRow_ = nullptr;
    QSlider* speed_ = nullptr;
    QWidget* speedRow_ = nullptr;
    QCheckBox* limitSize_ = nullptr;
    QDoubleSpinBox* maxSize_ = nullptr;
    QWidget* maxSizeRow_ = nullptr;
    QCheckBox* singleSwf_ = nullptr;
    QComboBox* enlargement_ = nullptr;
    QWidget* enlargementRow_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* back_ = nullptr;
};
