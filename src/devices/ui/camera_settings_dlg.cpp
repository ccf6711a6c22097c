/*
 * A dialog that edits a camera's own settings through a session of its own. The constructor opens
 * the camera and reads its settings list, then builds a two-column tree. Sections become bold
 * parent items. Every other setting gets an editor from makeEditor and is kept as a row that pairs
 * the setting with its editor. apply reads each enabled editor through valueOf and sends only the
 * values that differ from the row's stored value, one call per setting. The destructor closes the
 * session, and showCameraSettings runs the dialog modally for one camera address.
 */
#include "devices/ui/camera_settings_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/string_table.h"
#include "devices/camera/camera_failure_text.h"

using Vortiq::CameraSetting;

namespace {

constexpr int kTitleText = 270;  // "设置相机"

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CCameraSettingsDlg::CCameraSettingsDlg(std::unique_ptr<Vortiq::TetheredCamera> camera, QWidget* parent)
    : QDialog(parent), camera_(std::move(camera)) {
    setWindowTitle(qs(rotalux::loadString(kTitleText)) + QStringLiteral(" - ") + qs(camera_->address().model));
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("设置"), QStringLiteral("值")});
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(true);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(tree_, 1);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: rgb(0,0,255)"));
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCameraSettingsDlg::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 520);

    // A failure in either open or readSettings shows the reason with the step "open" and disables
    // OK. rows_ stays empty, so only Cancel is left.
    std::vector<CameraSetting> settings;
    int result = camera_->open();
    // readSettings runs only when open returned zero or more; a negative result from either call
    // counts as a failure.
    if (result >= 0) result = camera_->readSettings(settings);
    if (result < 0) {
        status_->setText(qs(Vortiq::cameraFailureText(camera_->address().model, "open", result)));
        ok->setEnabled(false);
        return;
    }
    // A section's items hang under the nearest section above them of lower depth.
    std::vector<QTreeWidgetItem*> parents;
    for (const CameraSetting& setting : settings) {
        // Resizing to the setting's depth drops the sections at that depth or deeper, so the item
        // hangs under the nearest shallower section. Example: section A at depth 0 gives [A]; a
        // setting at depth 1 keeps [A] and becomes A's child; section B at depth 0 cuts back to []
        // and goes to the top level. A negative depth counts as 0.
        parents.resize(static_cast<size_t>(std::max(0, setting.depth)));
        QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
        item->setText(0, qs(setting.label));
        if (setting.kind == CameraSetting::Kind::section) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setExpanded(true);
            // A section is pushed so that the deeper items after it attach to it. It gets no row,
            // so editorOf finds no editor for it.
            parents.push_back(item);
            continue;
        }
        QWidget* editor = makeEditor(setting);
        tree_->setItemWidget(item, 1, editor);
        // The row keeps a copy of the setting, whose value apply compares against and updates.
        rows_.push_back({setting, editor});
    }
    tree_->expandAll();
    if (rows_.empty()) status_->setText(QStringLiteral("相机没有可设置的项目。"));
}

CCameraSettingsDlg::~CCameraSettingsDlg() {
    if (camera_) camera_->close();
}

QWidget* CCameraSettingsDlg::makeEditor(const CameraSetting& setting) {
    QWidget* editor = nullptr;
    switch (setting.kind) {
        case CameraSetting::Kind::choice: {
            auto* combo = new QComboBox;
            for (const std::string& choice : setting.choices) combo->addItem(qs(choice));
            // A current value missing from the choices is appended. Without it, setCurrentText on
            // a non-editable combo would leave the first item shown, and valueOf would report that
            // item as a change at OK.
            if (combo->findText(qs(setting.value)) < 0) combo->addItem(qs(setting.value));
            combo->setCurrentText(qs(setting.value));
            editor = combo;
            break;
        }
        case CameraSetting::Kind::toggle: {
            auto* check = new QCheckBox;
            // Any value other than "0" shows as checked; valueOf reads it back as "1" or "0".
            check->setChecked(setting.value != "0");
            editor = check;
            break;
        }
        case CameraSetting::Kind::number: {
            auto* spin = new QDoubleSpinBox;
            spin->setRange(setting.minimum, setting.maximum);
            // A step of zero or less falls back to 1.
            spin->setSingleStep(setting.step > 0 ? setting.step : 1);
            // Text that is not a number reads as 0, and setValue clamps it into the range.
            spin->setValue(QString::fromStdString(setting.value).toDouble());
            editor = spin;
            break;
        }
        // Text settings, buttons and dates get a line edit.
        default: editor = new QLineEdit(qs(setting.value)); break;
    }
    // Buttons and dates are shown, not changed here.
    const bool editable = !setting.readOnly && setting.kind != CameraSetting::Kind::button &&
                          setting.kind != CameraSetting::Kind::date;
    // apply skips disabled editors, so read-only settings, buttons and dates are never written.
    editor->setEnabled(editable);
    editor->setObjectName(qs(setting.name));
    return editor;
}

// The editor's widget type decides how its value becomes text; any other widget reports the stored
// value, which counts as unchanged.
std::string CCameraSettingsDlg::valueOf(const Row& row) const {
    if (auto* combo = qobject_cast<QComboBox*>(row.editor)) return combo->currentText().toStdString();
    if (auto* check = qobject_cast<QCheckBox*>(row.editor)) return check->isChecked() ? "1" : "0";
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(row.editor)) {
        // Unchanged numbers keep their text, so a float's last digit does not count as a change.
        if (spin->value() == QString::fromStdString(row.setting.value).toDouble()) return row.setting.value;
        // QString::number uses six significant digits, so 1250.5 becomes "1250.5".
        return QString::number(spin->value()).toStdString();
    }
    if (auto* line = qobject_cast<QLineEdit*>(row.editor)) return line->text().toStdString();
    return row.setting.value;
}

// A linear search over the rows that returns the first editor whose setting name matches.
QWidget* CCameraSettingsDlg::editorOf(const std::string& name) const {
    for (const Row& row : rows_)
        if (row.setting.name == name) return row.editor;
    return nullptr;
}

QString CCameraSettingsDlg::statusText() const { return status_->text(); }

void CCameraSettingsDlg::apply() {
    QStringList refused;
    for (Row& row : rows_) {
        if (!row.editor->isEnabled()) continue;
        const std::string value = valueOf(row);
        if (value == row.setting.value) continue;
        // Settings are written one at a time in tree order; a negative result counts as a refusal,
        // and the loop goes on with the rest.
        const int result = camera_->changeSetting(row.setting.name, value);
        if (result < 0) {
            refused << qs(row.setting.label + ": " + Vortiq::cameraReason(result));
            continue;
        }
        // An accepted value becomes the stored one, so a second OK after a partial refusal resends
        // only the settings that were refused or changed again.
        row.setting.value = value;
    }
    // With nothing refused, including the case where nothing changed, the dialog closes as
    // accepted.
    if (refused.isEmpty()) {
        accept();
        return;
    }
    // Otherwise the dialog stays open and lists each refused setting's label with the camera's
    // reason.
    status_->setText(QStringLiteral("相机未接受以下设置：\n") + refused.join(QLatin1Char('\n')));
}

void showCameraSettings(const Vortiq::CameraAddress& camera) {
    // exec blocks until the dialog ends. The dialog is then destroyed on return, and its
    // destructor closes the camera session.
    CCameraSettingsDlg dialog(Vortiq::makeGphotoCamera(camera), QApplication::activeWindow());
    dialog.exec();
}
