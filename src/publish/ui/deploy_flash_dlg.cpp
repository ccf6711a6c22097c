/*
 * A Qt dialog that shows each step of a FlashWizard. The constructor builds the widgets and layout
 * once, then showStep copies the wizard's current view into them: the texts, which controls are
 * visible and the Next button's label. Next passes the trimmed address to the wizard, which either
 * returns a warning, finishes (and the dialog accepts) or moves on; Previous steps back. Copying
 * code and opening the folder go through the PublishServices messages and opener.
 */
#include "publish/ui/deploy_flash_dlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vortiq {

using publish_ui::named;
using publish_ui::qstr;

namespace {

// Numeric object names given to the widgets through named.
enum Control : int {
    kCancel = 2,
    kPrevious = 1031,
    kNext = 1032,
    kCode = 1134,
    kStepText = 1138,
    kNote = 1139,
    kOpenFolder = 1155,
    kAddress = 1161,
    kPrompt = 1171,
    kCopyCode = 1172,
};

constexpr int kWidth = 680;

}  // namespace

CDeployFlashDlg::CDeployFlashDlg(rotalux::Settings& settings, const std::string& dataFolderPath,
                                 const std::string& singleFilePath, QWidget* parent, OutputOpener* opener,
                                 PublishMessages* messages)
    : QDialog(parent), wizard_(settings, dataFolderPath, singleFilePath), services_(opener, messages) {
    setWindowTitle(QStringLiteral("Flash发布向导"));
    setFixedWidth(kWidth);

    stepText_ = named(new QLabel(this), kStepText);
    publish_ui::styleMessage(*stepText_, QColor(255, 0, 255));
    stepText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prompt_ = named(new QLabel(this), kPrompt);
    publish_ui::styleMessage(*prompt_, QColor(0, 0, 255));
    address_ = named(new QLineEdit(this), kAddress);
    code_ = named(new QPlainTextEdit(this), kCode);
    code_->setReadOnly(true);
    code_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    code_->setMinimumHeight(230);
    note_ = named(new QLabel(this), kNote);
    publish_ui::styleMessage(*note_, QColor(0, 0, 255));

    openFolder_ = named(new QPushButton(QStringLiteral("打开文件夹"), this), kOpenFolder);
    copyCode_ = named(new QPushButton(QStringLiteral("复制代码"), this), kCopyCode);
    previous_ = named(new QPushButton(QStringLiteral("< 上一步(B)"), this), kPrevious);
    next_ = named(new QPushButton(this), kNext);
    cancel_ = named(new QPushButton(QStringLiteral("取消"), this), kCancel);
    // autoDefault is off on every button, so a focused button does not take over Enter; Enter
    // always triggers Next, the one default button.
    for (QPushButton* button : {openFolder_, copyCode_, previous_, next_, cancel_}) button->setAutoDefault(false);
    next_->setDefault(true);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(address_, 1);
    // Alone in its row (single file) the button keeps its size at the left.
    addressRow->addWidget(openFolder_, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyCode_);
    buttons->addStretch(1);
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stepText_);
    layout->addWidget(prompt_);
    layout->addLayout(addressRow);
    layout->addWidget(code_, 1);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    connect(next_, &QPushButton::clicked, this, &CDeployFlashDlg::goNext);
    connect(previous_, &QPushButton::clicked, this, &CDeployFlashDlg::goPrevious);
    connect(copyCode_, &QPushButton::clicked, this, &CDeployFlashDlg::copyCode);
    connect(openFolder_, &QPushButton::clicked, this, &CDeployFlashDlg::openFolder);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    showStep();
}

void CDeployFlashDlg::showStep() {
    const FlashWizardView view = wizard_.view();
    stepText_->setText(qstr(view.stepText));
    prompt_->setText(qstr(view.prompt));
    note_->setText(qstr(view.note));
    // Only steps below 3 show the prompt and the address row. The entry text is reloaded from the
    // view only while it is shown.
    const bool entering = view.step < 3;
    prompt_->setVisible(entering);
    address_->setVisible(entering);
    if (entering) address_->setText(qstr(view.entry));
    code_->setVisible(view.showCopyCode);
    code_->setPlainText(qstr(view.code));
    copyCode_->setVisible(view.showCopyCode);
    previous_->setVisible(view.showPrevious);
    openFolder_->setVisible(view.showOpenFolder);
    next_->setText(qstr(view.nextText));
    // Hiding the code box or the address row changes the height, while the width stays fixed at
    // kWidth.
    adjustSize();
}

void CDeployFlashDlg::goNext() {
    const std::string warning = wizard_.next(address_->text().trimmed().toStdString());
    // With a warning the wizard stays on its step, and focus goes back to the address so it can be
    // corrected.
    if (!warning.empty()) {
        services_.messages().warn(this, qstr(warning));
        address_->setFocus();
        return;
    }
    if (wizard_.finished()) {
        accept();
        return;
    }
    showStep();
}

void CDeployFlashDlg::goPrevious() {
    wizard_.previous();
    showStep();
}

void CDeployFlashDlg::copyCode() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString code = code_->toPlainText();
    if (clipboard != nullptr) {
        // Cleared first, so reading the text back cannot match text left over from an earlier copy
        // of the same code.
        clipboard->clear();
        clipboard->setText(code);
    }
    // The clipboard reports no failure of its own: read the text back.
    if (clipboard != nullptr && clipboard->text() == code)
        services_.messages().inform(this, qstr(FlashWizard::copiedMessage()));
    else
        services_.messages().warn(this, qstr(FlashWizard::copyFailedMessage()));
}

void CDeployFlashDlg::openFolder() { services_.opener().showItem(qstr(wizard_.view().folderToShow)); }

void CDeployFlashDlg::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the wizard; B and N act as the buttons while no edit box has the focus.
    if (event->key() == Qt::Key_Escape) return;
    const QWidget* focus = focusWidget();
    // Keys typed into the address or the code box go to that box, so B and N can still be typed
    // there.
    const bool inEdit = focus == address_ || focus == code_;
    if (!inEdit && event->modifiers() == Qt::NoModifier) {
        // B only acts while Previous is shown; N always acts, as Next is always shown.
        if (event->key() == Qt::Key_B && previous_->isVisible()) {
            goPrevious();
            return;
        }
        if (event->key() == Qt::Key_N) {
            goNext();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace Vortiq
