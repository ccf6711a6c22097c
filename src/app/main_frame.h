#pragma once
// The frame around the main capture window: title, menu bar, toolbar, status bar, the trace
// log, the version check, online help and the about box. The capture window itself is set
// with setCaptureWindow; the frame turns the menu and toolbar commands it does not handle
// itself into signals for it.

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/trace_log.h"
#include "app/version_check.h"

class QLabel;
class QTimer;
class QToolBar;
class QUrl;

namespace rotalux {
class Settings;
}

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Command numbers of the menu and the toolbar.
    enum Command : int {
        kCommandNew = 57600,
        kCommandSave = 57603,
        kCommandExit = 57665,
        kCommandAbout = 57664,
        kCommandSnapshot = 32787,
        kCommandInsertBranch = 32772,
        kCommandDeleteBranch = 32773,
        kCommandDeviceSettings = 32783,
        kCommandOnlineHelp = 32786,
        kCommandCheckUpdate = 32791,
    };
    // Status bar pane of the version notice.
    static constexpr int kVersionPaneWidth = 400;

    explicit CMainFrame(rotalux::Settings& settings, QWidget* parent = nullptr);
    // Cancels and waits for a running version check.
    ~CMainFrame() override;

    // The frame takes the window and shows it in its client area; a later call replaces
    // (and deletes) the previous one. Null puts the empty placeholder back.
    void setCaptureWindow(QWidget* window);
    QWidget* captureWindow() const;

    // Asked when the user closes the frame; false keeps it open. Without a handler the
    // frame closes.
    void setCloseRequestHandler(std::function<bool()> handler) { closeRequestHandler_ = std::move(handler); }
    // How web pages are opened (the desktop's browser by default; tests record instead).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }

    // The action of a menu or toolbar command, or null.
    QAction* commandAction(int command) const;
    QToolBar* standardToolBar() const { return toolBar_; }
    // The message pane (pane 0) and the version pane (pane 1).
    void setMessageText(const QString& text);
    QLabel* messagePane() const { return messagePane_; }
    QLabel* versionPane() const { return versionPane_; }

    rotalux::TraceLog& traceLog() { return traceLog_; }

    // Runs the version check once on a thread of its own; a newer published version puts
    // the newer-version notice (string-table entry 284) into the version pane. Does nothing
    // while a check is running.
    void startVersionCheck();

signals:
    void newAnimation();
    void save();
    void productSnapshot();
    void insertBranch();
    void deleteBranch();
    void deviceSettings();
    // The start-up check's answer reached the user-interface thread.
    void versionCheckFinished(int publishedVersion);

public slots:
    void showAbout();
    void openOnlineHelp();
    // The manual check: a warning when the version cannot be read, the update page for a
    // newer version, else a box saying this version is the latest.
    void checkForUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addCommand(QMenu* menu, int command, const QString& text, const QKeySequence& shortcut = {});
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void refreshLockKeyPanes();
    void onVersionChecked(int published);
    void openPage(const std::string& address);
    std::string homeAddress() const;

    rotalux::Settings& settings_;
    rotalux::TraceLog traceLog_;
    std::map<int, QAction*> actions_;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* versionPane_ = nullptr;
    QLabel* capsPane_ = nullptr;
    QLabel* numPane_ = nullptr;
    QLabel* scrollPane_ = nullptr;
    QTimer* lockKeyTimer_ = nullptr;
    std::function<bool()> closeRequestHandler_;
    std::function<bool(const QUrl&)> urlOpener_;
    std::unique_ptr<rotalux::VersionChecker> versionChecker_;
    std::thread versionThread_;
};
