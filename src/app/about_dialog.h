#pragma once
// The about box: icon, product line, version and maker.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QLabel* versionLabel() const { return versionLabel_; }

private:
    QLabel* versionLabel_ = nullptr;
};
