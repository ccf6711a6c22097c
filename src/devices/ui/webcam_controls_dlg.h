#pragma once
// The webcam's settings page: every V4L2 control of the device (brightness, contrast,
// exposure, automatic exposure and focus, white balance ...) as a slider, check box, list
// or button, each change taking effect at once. Modeless: it is opened with show() and
// deletes itself when closed, so neither the user interface nor the engine waits for it.
// After every change the controls are listed again, since one control can switch others
// on or off; inactive and read-only controls are greyed out. A device that goes away
// leaves every control disabled.

#include <QDialog>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/v4l2/v4l2_types.h"

class QLabel;

namespace Vortiq {
class CameraControls;
}

class CWebCamControlsDlg : public QDialog {
    Q_OBJECT
public:
    CWebCamControlsDlg(const std::string& deviceName, std::shared_ptr<Vortiq::CameraControls> controls,
                       QWidget* parent = nullptr);

    // The widget that edits a control (QSlider, QCheckBox, QComboBox or QPushButton); null
    // for an unknown id.
    QWidget* editorOf(uint32_t id) const;

public slots:
    // Lists the controls again and shows their values and states.
    void refresh();
    void resetToDefaults();

signals:
    // A control was written (successfully or not) and the page refreshed.
    void controlChanged(uint32_t id, bool accepted);

private:
    struct Row {
        Vortiq::CameraControl control;
        QWidget* editor = nullptr;
        QLabel* valueLabel = nullptr;
    };

    void addRow(const Vortiq::CameraControl& control);
    void apply(uint32_t id, int32_t value);
    void showValue(Row& row, const Vortiq::CameraControl& control);

    std::shared_ptr<Vortiq::CameraControls> controls_;
    std::map<uint32_t, Row> rows_;
    class QFormLayout* form_ = nullptr;
    QLabel* status_ = nullptr;
};

// The settings handler for webcam sources: opens a page for the device, parented to the
// active window.
void showWebcamControls(const std::string& deviceName, std::shared_ptr<Vortiq::CameraControls> controls);
