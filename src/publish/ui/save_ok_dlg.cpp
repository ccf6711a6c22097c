/*
 * Shows the confirmation after a save: the saved path, an OK button and buttons to open the
 * containing folder, play the output and start the publish wizard. The play and wizard buttons are
 * shown only for output types that offersPlay and offersWizard accept. All desktop and message
 * calls go through services_, so an opener or message sink passed in replaces the real ones, and
 * the wizard inherits them through runWizard_.
 */
#include "publish/ui/save_ok_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/string_table.h"
#include "publish/flash_player_launch.h"
#include "publish/ui/deploy_flash_dlg.h"

namespace Vortiq {

using publish_ui::named;
using publish_ui::qstr;

namespace {

// Template ids; named() turns each into the object name "control<id>" so tests can find the
// widget.
enum Control : int {
    kOk = 1,
    kMessage = 1030,
    kOpenFolder = 1155,
    kPlay = 1156,
    kWizard = 1170,
    kPicture = 363,
};

constexpr int kIconSize = 48;

}  // namespace

CSaveOkDlg::CSaveOkDlg(rotalux::Settings& settings, SaveConfirmation info, QWidget* parent, OutputOpener* opener,
                       PublishMessages* messages)
    : QDialog(parent), settings_(settings), info_(std::move(info)), services_(opener, messages) {
    setWindowTitle(publish_ui::text(rotalux::kMessageBoxCaption));
    // The wizard gets this dialog's settings and services, so an injected opener or message sink
    // reaches it too; it runs modally over the given owner.
    runWizard_ = [this](QWidget* owner, const WizardTarget& target) {
        CDeployFlashDlg wizard(settings_, target.dataFolder, target.singleFile, owner, &services_.opener(),
                               &services_.messages());
        wizard.exec();
    };

    auto* picture = named(new QLabel(this), kPicture);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(kIconSize, kIconSize));
    auto* message = named(new QLabel(QStringLiteral("保存成功！"), this), kMessage);
    publish_ui::styleMessage(*message, QColor(0, 0, 255));
    // The saved file, so the user sees where it went (selectable for copying).
    auto* path = new QLabel(qstr(info_.selectPath), this);
    path->setObjectName(QStringLiteral("savedPath"));
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With word wrap on, a long path breaks into lines between 360 and 560 pixels wide instead of
    // stretching the dialog.
    path->setMinimumWidth(360);
    path->setMaximumWidth(560);

    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), kOk);
    auto* openFolder = named(new QPushButton(QStringLiteral("打开所在文件夹"), this), kOpenFolder);
    auto* play = named(new QPushButton(QStringLiteral("播放动画"), this), kPlay);
    auto* wizard = named(new QPushButton(QStringLiteral("发布向导"), this), kWizard);
    // Enter closes the dialog through OK.
    ok->setDefault(true);
    play->setVisible(offersPlay(info_.type));
    wizard->setVisible(offersWizard(info_.type));

    auto* top = new QGridLayout;
    top->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    top->addWidget(message, 0, 1);
    top->addWidget(path, 1, 1);
    top->setColumnStretch(1, 1);
    top->setHorizontalSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openFolder);
    buttons->addWidget(play);
    buttons->addWidget(wizard);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(openFolder, &QPushButton::clicked, this, &CSaveOkDlg::openFolder);
    connect(play, &QPushButton::clicked, this, &CSaveOkDlg::play);
    connect(wizard, &QPushButton::clicked, this, &CSaveOkDlg::openWizard);

    // A convenience: a failure changes nothing the user asked for.
    registerPlayerAssociation();
}

void CSaveOkDlg::openFolder() { services_.opener().showItem(qstr(info_.selectPath)); }

void CSaveOkDlg::play() {
    OutputOpener& opener = services_.opener();
    // Adapts a QString-based opener call to the std::string signature PlayOpeners holds, copying
    // the message out only on failure.
    const auto through = [](auto open) {
        return [open](const std::string& path, std::string* error) {
            QString message;
            const bool ok = open(QString::fromStdString(path), &message);
            if (!ok && error != nullptr) *error = message.toStdString();
            return ok;
        };
    };
    // The first entry wraps the .swf player and the second the default handler, in PlayOpeners'
    // member order.
    PlayOpeners openers{
        through([&opener](const QString& path, QString* error) { return opener.openWithSwfPlayer(path, error); }),
        through([&opener](const QString& path, QString* error) { return opener.openPath(path, error); }),
    };
    const std::string message = playAnimation(settings_, info_.type, info_.singleSwf, info_.outputPath, openers);
    // An empty message means there is nothing to report.
    if (!message.empty()) services_.messages().inform(this, qstr(message));
}

void CSaveOkDlg::openWizard() {
    // Checked again so a call for a type without a wizard, or with no runWizard_ set, does
    // nothing.
    if (offersWizard(info_.type) && runWizard_) runWizard_(this, wizardTarget(info_));
}

int showSaveConfirmation(QWidget* parent, const SaveConfirmation& info) {
    // Uses the shared settings and the real desktop services; the result is exec()'s, Accepted
    // only when OK was pressed.
    CSaveOkDlg dialog(rotalux::Settings::instance(), info, parent);
    return dialog.exec();
}

}  // namespace Vortiq
