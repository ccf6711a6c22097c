/*
 * Shows a device's camera controls as one editor row per control, keyed by control id in rows_.
 * Rows are built once at construction from the listed controls. Each editor writes through apply,
 * which sets the value, shows any error and calls refresh to re-list every control. refresh
 * updates only ids that already have a row. showValue blocks the editor's signals while it writes
 * values, so refreshing never calls apply again.
 */
#include "devices/ui/webcam_controls_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/dialog_services.h"
#include "devices/v4l2/camera_controls.h"

using Vortiq::CameraControl;
using Vortiq::ControlType;

namespace {


}  // namespace

// WA_DeleteOnClose makes Qt delete the page when it closes; it is not modal.
CWebCamControlsDlg::CWebCamControlsDlg(const std::string& deviceName,
                                       std::shared_ptr<Vortiq::CameraControls> controls, QWidget* parent)
    : QDialog(parent), controls_(std::move(controls)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(stringText(269) + QStringLiteral(" - ") + qs(deviceName));
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("恢复默认值"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    reset->setAutoDefault(false);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, &CWebCamControlsDlg::resetToDefaults);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Null controls give no rows; refresh then shows the closed-device status.
    for (const CameraControl& control : controls_ ? controls_->list() : std::vector<CameraControl>{})
        addRow(control);
    refresh();
}

QWidget* CWebCamControlsDlg::editorOf(uint32_t id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second.editor;
}

void CWebCamControlsDlg::addRow(const CameraControl& control) {
    Row row{control, nullptr, nullptr};
    const uint32_t id = control.id;
    switch (control.type) {
    case ControlType::integer: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(control.minimum, control.maximum);
        slider->setSingleStep(std::max(1, control.step));
        // The page step is a tenth of the range and at least 1, so 0 to 255 pages by 25.
        slider->setPageStep(std::max(1, (control.maximum - control.minimum) / 10));
        slider->setMinimumWidth(240);
        row.valueLabel = new QLabel(this);
        row.valueLabel->setMinimumWidth(50);
        auto* line = new QWidget(this);
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(slider, 1);
        box->addWidget(row.valueLabel);
        form_->addRow(qs(control.name), line);
        // Only the id is captured; apply and refresh look up the current state instead of keeping
        // a copy of the control.
        connect(slider, &QSlider::valueChanged, this, [this, id](int value) { apply(id, value); });
        row.editor = slider;
        break;
    }
    case ControlType::boolean: {
        auto* check = new QCheckBox(this);
        form_->addRow(qs(control.name), check);
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { apply(id, on ? 1 : 0); });
        row.editor = check;
        break;
    }
    case ControlType::menu:
    case ControlType::integerMenu: {
        auto* combo = new QComboBox(this);
        // Each item stores the control value as its data, so an index maps back to the value in
        // apply and showValue.
        for (const Vortiq::ControlMenuEntry& entry : control.menu) combo->addItem(qs(entry.name), entry.value);
        form_->addRow(qs(control.name), combo);
        // activated fires only on the user's choice, not on setCurrentIndex during refresh.
        connect(combo, &QComboBox::activated, this,
                [this, id, combo](int index) { apply(id, combo->itemData(index).toInt()); });
        row.editor = combo;
        break;
    }
    case ControlType::button: {
        auto* button = new QPushButton(qs(control.name), this);
        button->setAutoDefault(false);
        form_->addRow(QString(), button);
        // Writing any value triggers a button control; its range is usually 0 to 0.
        const int32_t value = control.minimum;
        connect(button, &QPushButton::clicked, this, [this, id, value] { apply(id, value); });
        row.editor = button;
        break;
    }
    }
    // For a duplicate id, emplace keeps the first row in rows_.
    rows_.emplace(id, row);
}

// Null controls count as a rejected write with an empty status. The signal is emitted after
// refresh, so listeners see the updated page.
void CWebCamControlsDlg::apply(uint32_t id, int32_t value) {
    const bool accepted = controls_ && controls_->set(id, value);
    status_->setText(accepted ? QString() : qs(controls_ ? controls_->lastError() : std::string()));
    refresh();
    emit controlChanged(id, accepted);
}

void CWebCamControlsDlg::resetToDefaults() {
    if (controls_) controls_->resetToDefaults();
    refresh();
}

void CWebCamControlsDlg::refresh() {
    const std::vector<CameraControl> listed = controls_ ? controls_->list() : std::vector<CameraControl>{};
    // An empty list is taken as the device being gone: every editor is disabled and the status
    // replaced. A non-empty list leaves the status text as apply set it.
    if (listed.empty()) {
        for (auto& [id, row] : rows_) row.editor->setEnabled(false);
        status_->setText(QStringLiteral("视频设备已关闭"));
        return;
    }
    for (const CameraControl& control : listed) {
        auto it = rows_.find(control.id);
        if (it != rows_.end()) showValue(it->second, control);
    }
}

// The stored control is replaced with the fresh copy. The signal blocker keeps valueChanged and
// toggled from reaching apply. findData gives -1 for a value missing from the menu, leaving the
// list with no selection.
void CWebCamControlsDlg::showValue(Row& row, const CameraControl& control) {
    row.control = control;
    const QSignalBlocker blocker(row.editor);
    if (auto* slider = qobject_cast<QSlider*>(row.editor)) slider->setValue(control.value);
    if (auto* check = qobject_cast<QCheckBox*>(row.editor)) check->setChecked(control.value != 0);
    if (auto* combo = qobject_cast<QComboBox*>(row.editor)) combo->setCurrentIndex(combo->findData(control.value));
    if (row.valueLabel != nullptr) row.valueLabel->setText(QString::number(control.value));
    // Enabled state is set last from the fresh list, since a change to one control can switch
    // others on or off.
    row.editor->setEnabled(!control.readOnly && !control.inactive);
}

// Returns at once: the page is parented to the active window and deletes itself when closed.
void showWebcamControls(const std::string& deviceName, std::shared_ptr<Vortiq::CameraControls> controls) {
    auto* page = new CWebCamControlsDlg(deviceName, std::move(controls), QApplication::activeWindow());
    page->show();
}
