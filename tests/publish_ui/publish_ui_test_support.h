#pragma once
// Helpers of the publishing dialog tests: an opener and message boxes that record what the
// dialogs ask for, a wait on the event loop, and screenshots on request.

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "core/string_table.h"
#include "publish/ui/publish_ui_services.h"

namespace Vortiq::test {

class RecordingOpener final : public OutputOpener {
public:
    bool showItem(const QString& path) override {
        calls.emplace_back("showItem", path);
        return true;
    }
    bool openPath(const QString& path, QString*) override {
        calls.emplace_back("openPath", path);
        return true;
    }
    bool openWithSwfPlayer(const QString& path, QString*) override {
        calls.emplace_back("swfPlayer", path);
        return true;
    }
    std::vector<std::pair<QString, QString>> calls;
};

class RecordingMessages final : public PublishMessages {
public:
    void warn(QWidget*, const QString& text) override { warnings.append(text); }
    void inform(QWidget*, const QString& text) override { informations.append(text); }
    bool askYesNo(QWidget*, const QString& text) override {
        questions.append(text);
        return answer;
    }
    QStringList warnings, informations, questions;
    bool answer = false;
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

// With ROTALUX_SCREENSHOT_DIR set, saves the shown window as <name>.png there.
inline void screenshot(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("ROTALUX_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    window.show();
    QTest::qWait(50);
    window.grab().save(folder + "/" + name + ".png");
}

template <typename Widget>
Widget* control(QWidget& dialog, int id) {
    return dialog.findChild<Widget*>(publish_ui::controlName(id));
}

}  // namespace Vortiq::test
