/*
 * Builds the about box once in the constructor: the application icon beside a column of product
 * line, version text and maker, with an OK button that accepts the dialog. The version label is
 * the only widget kept in a member, so callers reach it through versionLabel().
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/version_check.h"
#include "core/string_table.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Rotalux"));
    setWindowIcon(applicationIcon());

    auto* icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(48, 48));
    auto* product = new QLabel(QStringLiteral("Rotalux 产品3D展示制作系统"), this);
    versionLabel_ = new QLabel(QString::fromStdString(rotalux::loadString(148, rotalux::kVersionText)), this);
    // The object name lets the label also be found with findChild.
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setFixedSize(200, 20);
    auto* maker = new QLabel(QStringLiteral("Rotalux 开发组"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(versionLabel_);
    texts->addWidget(maker);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setLayout(layout);
}
