#pragma once
// The camera's own settings (ISO, shutter speed, image format and whatever else the camera
// offers), read from the camera's settings tree and shown as one tree: sections with their
// settings, each with a list, text field, number or check box. OK writes the settings the
// user changed, one at a time, and says which ones the camera refused. The dialog works on a
// session of its own, so the source lets go of the camera while it is open.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "devices/camera/tethered_camera.h"

class QLabel;
class QTreeWidget;
class QWidget;

class CCameraSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Opens the camera; a camera that cannot be opened leaves the dialog with the reason.
    explicit CCameraSettingsDlg(std::unique_ptr<Vortiq::TetheredCamera> camera, QWidget* parent = nullptr);
    ~CCameraSettingsDlg() override;

    // The editor of a setting by its name; null for an unknown name or a section.
    QWidget* editorOf(const std::string& name) const;
    QTreeWidget* tree() const { return tree_; }
    QString statusText() const;

public slots:
    // Writes the changed settings; closes when the camera took them all.
    void apply();

private:
    struct Row {
        Vortiq::CameraSetting setting;
        QWidget* editor = nullptr;
    };
    QWidget* makeEditor(const Vortiq::CameraSetting& setting);
    std::string valueOf(const Row& row) const;

    std::unique_ptr<Vortiq::TetheredCamera> camera_;
    std::vector<Row> rows_;
    QTreeWidget* tree_ = nullptr;
    QLabel* status_ = nullptr;
};

// The settings handler of Canon sources: a modal dialog on the camera, waited for.
void showCameraSettings(const Vortiq::CameraAddress& camera);
