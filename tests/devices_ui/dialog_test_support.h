#pragma once
// Helpers of the frame source dialog tests: message boxes and file dialogs answered by the
// test, a wait for a condition on the event loop, and a script that acts on each modal
// dialog a workflow opens.

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "core/string_table.h"
#include "ui/dialog_services.h"

namespace Vortiq::test {

class RecordingPresenter final : public MessagePresenter {
public:
    void warn(QWidget*, const QString& text) override { warnings.append(text); }
    void inform(QWidget*, const QString& text) override { informations.append(text); }
    QStringList warnings;
    QStringList informations;
};

class ScriptedFiles final : public FileChooser {
public:
    QString openVideoFile(QWidget*) override { return videoFile; }
    QString openDataFile(QWidget*) override { return dataFile; }
    QStringList openPictures(QWidget*) override { return pictures; }
    QString chooseFolder(QWidget*) override { return folder; }
    QString videoFile, dataFile, folder;
    QStringList pictures;
};

inline QString text(int number) { return QString::fromStdString(rotalux::loadString(number)); }

// Runs the event loop until the condition holds; false when it still does not after the
// time-out (a generous bound against hangs, not a measurement).
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(10);
    }
    return true;
}

// Each step acts once on the modal dialog that is open when its turn comes; the steps run
// in order, one per poll, while a workflow's dialogs come and go.
class ModalScript {
public:
    explicit ModalScript(std::deque<std::function<void(QWidget&)>> steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible() || steps_.empty()) return;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step(*modal);
        });
        timer_.start();
    }
    bool finished() const { return steps_.empty(); }

private:
    std::deque<std::function<void(QWidget&)>> steps_;
    QTimer timer_;
};

}  // namespace Vortiq::test
