/*
 * Builds the post-recording dialog: two radio groups, one for the turntable direction and one for
 * the next step, and an OK button wired to clickOk. Each widget is registered under a numeric id
 * through named(), and control() finds it again by the matching controlName. clickOk turns the
 * checked buttons into direction_ and nextStep_ and stores the step in the settings.
 */
#include "app/build_complete_dlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/settings.h"
#include "ui/dialog_widgets.h"
#include "ui/qt_text.h"

CBuildCompleteDlg::CBuildCompleteDlg(rotalux::Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(stringText(rotalux::kMessageBoxCaption));
    auto* layout = new QVBoxLayout(this);
    auto* directionLabel = named(new QLabel(QStringLiteral("1.请选择转盘旋转方向:"), this), kDirectionLabel);
    auto* stepLabel = named(new QLabel(QStringLiteral("2.请选择下一步操作:"), this), kStepLabel);
    for (QLabel* label : {directionLabel, stepLabel}) styleMessageArea(*label, QColor(Qt::black));

    auto* directions = new QButtonGroup(this);
    clockwise_ = named(new QRadioButton(stringText(172), this), kClockwise);
    auto* counter = named(new QRadioButton(stringText(173), this), kCounterClockwise);
    directions->addButton(clockwise_);
    directions->addButton(counter);
    // Preselects the same choices as the member defaults, so direction() and nextStep() agree with
    // the screen even before OK is pressed.
    clockwise_->setChecked(true);
    auto* directionRow = new QHBoxLayout();
    directionRow->addSpacing(16);
    directionRow->addWidget(clockwise_);
    directionRow->addWidget(counter);
    directionRow->addStretch();

    auto* steps = new QButtonGroup(this);
    save_ = named(new QRadioButton(QStringLiteral("保存产品动画"), this), kSave);
    branch_ = named(new QRadioButton(QStringLiteral("插入分支动画"), this), kInsertBranch);
    auto* nothing = named(new QRadioButton(QStringLiteral("什么也不做，返回主界面"), this), kNothing);
    auto* stepColumn = new QVBoxLayout();
    for (QRadioButton* button : {save_, branch_, nothing}) {
        steps->addButton(button);
        stepColumn->addWidget(button);
    }
    save_->setChecked(true);
    stepColumn->setContentsMargins(16, 0, 0, 0);

    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CBuildCompleteDlg::clickOk);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok);

    layout->addWidget(directionLabel);
    layout->addLayout(directionRow);
    layout->addSpacing(8);
    layout->addWidget(stepLabel);
    layout->addLayout(stepColumn);
    layout->addLayout(buttons);
}

QWidget* CBuildCompleteDlg::control(int id) const { return findChild<QWidget*>(controlName(id)); }

void CBuildCompleteDlg::clickOk() {
    // Only the clockwise button is tested: with two buttons in an exclusive group, anything else
    // means counter-clockwise, 2.
    direction_ = clockwise_->isChecked() ? 1 : 2;
    nextStep_ = save_->isChecked() ? kNextSave : branch_->isChecked() ? kNextInsertBranch : kNextNothing;
    // Written before accept() so the setting is stored by the time the dialog's result reaches the
    // caller.
    settings_.setInt("App", "NextStep", nextStep_);
    accept();
}
