#pragma once
// The dialog after a recorded turn: the turntable's direction and what to do next (save,
// insert a branch, or nothing). OK writes App/NextStep.

#include <QDialog>

class QRadioButton;

namespace rotalux {
class Settings;
}

class CBuildCompleteDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kDirectionLabel = 1076,
        kStepLabel = 1077,
        kClockwise = 1028,
        kCounterClockwise = 1029,
        kSave = 1072,
        kInsertBranch = 1073,
        kNothing = 1074,
    };
    enum NextStep : int { kNextSave = 1, kNextInsertBranch = 2, kNextNothing = 1074 };

    explicit CBuildCompleteDlg(rotalux::Settings& settings, QWidget* parent = nullptr);

    QWidget* control(int id) const;
    // After OK: 1 clockwise, 2 counter-clockwise, and the next step.
    int direction() const { return direction_; }
    int nextStep() const { return nextStep_; }
    // The OK button: reads the choices and writes App/NextStep.
    void clickOk();

private:
    rotalux::Settings& settings_;
    QRadioButton* clockwise_ = nullptr;
    QRadioButton* save_ = nullptr;
    QRadioButton* branch_ = nullptr;
    int direction_ = 1;
    int nextStep_ = kNextSave;
};
