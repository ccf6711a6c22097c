/*
 * Builds the application's main window. Menus and a toolbar share one QAction per command number.
 * The status bar holds a message pane, a version pane and three lock-key panes polled by a timer,
 * and a capture window sits in the centre. Menu actions emit the frame's signals, which the
 * capture window receives, and closing asks a handler that can refuse. The help and update
 * commands read App/HomeAddress, and startVersionCheck asks the server on a worker thread whose
 * answer comes back queued to the frame's thread.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/about_dialog.h"
#include "app/app_icons.h"
#include "app/lock_key_states.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "ui/qt_text.h"

namespace {


// A command's string is "status-bar prompt\ntool tip"; either part may be missing.
void applyPrompt(QAction* action, int number) {
    // For example, "Save the file\nSave" gives status tip "Save the file" and tool tip "Save".
    // Without a newline, split is -1, left(-1) returns the whole text, and the tool tip stays
    // unset. An empty text leaves both tips unset.
    const QString prompt = stringText(number);
    if (prompt.isEmpty()) return;
    const qsizetype split = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(prompt.left(split));
    if (split >= 0) action->setToolTip(prompt.mid(split + 1));
}

// Poll interval of the lock-key panes: four reads a second.
constexpr int kLockKeyPollMs = 250;

// Said when the maker's site does not answer the version check.
const char* const kCheckUnavailable = "无法连接到更新服务器，暂时不能检查新版本，请稍后再试。";
// Said when no address of the maker's site is set, so there is nothing to ask or open.
const char* const kNoHelpAddress = "没有设置帮助地址(设置文件 App/HomeAddress)，无法打开在线文档。";
const char* const kNoUpdateAddress = "没有设置更新服务器地址(设置文件 App/HomeAddress)，无法检查新版本。";

}  // namespace

// createToolBar must follow createMenus, because it looks actions up with at(), which throws for a
// command not yet created. setCaptureWindow(nullptr) puts in a placeholder until the real capture
// window is set.
CMainFrame::CMainFrame(rotalux::Settings& settings, QWidget* parent) : QMainWindow(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Rotalux"));
    setWindowIcon(applicationIcon());
    createMenus();
    createToolBar();
    createStatusBar();
    setCaptureWindow(nullptr);
}

// The worker thread uses versionChecker_ and this frame, so it is cancelled and joined before
// either is destroyed.
CMainFrame::~CMainFrame() {
    if (versionChecker_) versionChecker_->cancel();
    if (versionThread_.joinable()) versionThread_.join();
}

// actions_ maps each command number to its action for commandAction and createToolBar; a repeated
// number replaces the earlier entry.
QAction* CMainFrame::addCommand(QMenu* menu, int command, const QString& label, const QKeySequence& shortcut) {
    auto* action = new QAction(label, this);
    action->setData(command);
    action->setShortcut(shortcut);
    applyPrompt(action, command);
    if (menu != nullptr) menu->addAction(action);
    // Also on the frame itself, so toolbar-only commands keep their shortcut.
    addAction(action);
    actions_[command] = action;
    return action;
}

void CMainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    connect(addCommand(file, kCommandNew, QStringLiteral("新建(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, &CMainFrame::newAnimation);
    connect(addCommand(file, kCommandSave, QStringLiteral("保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, &CMainFrame::save);
    file->addSeparator();
    // Exit goes through close(), so closeEvent and its handler can still refuse.
    connect(addCommand(file, kCommandExit, QStringLiteral("退出(&X)")), &QAction::triggered, this, &QWidget::close);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    connect(addCommand(tools, kCommandSnapshot, QStringLiteral("产品快照(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P)),
            &QAction::triggered, this, &CMainFrame::productSnapshot);
    connect(addCommand(tools, kCommandInsertBranch, QStringLiteral("插入分支(&K)"), QKeySequence(Qt::CTRL | Qt::Key_K)),
            &QAction::triggered, this, &CMainFrame::insertBranch);
    connect(addCommand(tools, kCommandDeleteBranch, QStringLiteral("删除分支(&D)"), QKeySequence(Qt::CTRL | Qt::Key_D)),
            &QAction::triggered, this, &CMainFrame::deleteBranch);

    QMenu* imaging = menuBar()->addMenu(QStringLiteral("720度工具(&T)"));
    connect(addCommand(imaging, kCommandCheckUpdate, QStringLiteral("720成像")), &QAction::triggered, this,
            &CMainFrame::checkForUpdate);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    connect(addCommand(help, kCommandOnlineHelp, QStringLiteral("在线文档")), &QAction::triggered, this,
            &CMainFrame::openOnlineHelp);
    // The newer-version notice (string-table entry 284) sends the user to "帮助 | 检查更新";
    // this entry makes that path exist and runs the same check as "720成像".
    auto* checkAgain = help->addAction(QStringLiteral("检查更新"));
    checkAgain->setData(static_cast<int>(kCommandCheckUpdate));
    connect(checkAgain, &QAction::triggered, this, &CMainFrame::checkForUpdate);
    connect(addCommand(help, kCommandAbout, QStringLiteral("关于 Rotalux(&A)...")), &QAction::triggered, this,
            &CMainFrame::showAbout);

    // Toolbar only.
    connect(addCommand(nullptr, kCommandDeviceSettings, QStringLiteral("设置视频设备"), QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, &CMainFrame::deviceSettings);
}

void CMainFrame::createToolBar() {
    toolBar_ = addToolBar(stringText(124));
    toolBar_->setObjectName(QStringLiteral("standardToolBar"));
    toolBar_->setIconSize(QSize(16, 16));
    // A command of 0 marks a separator; every other entry must already be in actions_.
    const std::pair<int, ToolbarIcon> buttons[] = {
        {kCommandNew, ToolbarIcon::newAnimation},
        {kCommandSave, ToolbarIcon::save},
        {0, {}},
        {kCommandInsertBranch, ToolbarIcon::insertBranch},
        {kCommandDeleteBranch, ToolbarIcon::deleteBranch},
        {0, {}},
        {kCommandDeviceSettings, ToolbarIcon::deviceSettings},
    };
    for (const auto& [command, icon] : buttons) {
        if (command == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = actions_.at(command);
        action->setIcon(toolbarIcon(icon));
        toolBar_->addAction(action);
    }
}

void CMainFrame::createStatusBar() {
    messagePane_ = new QLabel(this);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    // The version pane starts with string 283, and onVersionChecked replaces it with 284 when a
    // newer version is reported.
    versionPane_ = new QLabel(stringText(283), this);
    versionPane_->setObjectName(QStringLiteral("versionPane"));
    versionPane_->setFixedWidth(kVersionPaneWidth);
    statusBar()->addWidget(messagePane_, 1);
    statusBar()->addPermanentWidget(versionPane_);

    // The panes first show their texts. Each minimum width is the text's width plus 8, taken while
    // the text is set, so a pane keeps its width when a poll clears it.
    QLabel* locks[3] = {};
    const int numbers[3] = {59137, 59138, 59139};
    for (int i = 0; i < 3; ++i) {
        locks[i] = new QLabel(stringText(numbers[i]), this);
        locks[i]->setAlignment(Qt::AlignCenter);
        locks[i]->setMinimumWidth(locks[i]->sizeHint().width() + 8);
        statusBar()->addPermanentWidget(locks[i]);
    }
    capsPane_ = locks[0];
    numPane_ = locks[1];
    scrollPane_ = locks[2];
    lockKeyTimer_ = new QTimer(this);
    connect(lockKeyTimer_, &QTimer::timeout, this, &CMainFrame::refreshLockKeyPanes);
    lockKeyTimer_->start(kLockKeyPollMs);
    // The immediate refresh sets the panes before the first tick; if the platform gives no states,
    // this first call already stops the timer.
    refreshLockKeyPanes();
}

void CMainFrame::refreshLockKeyPanes() {
    const std::optional<LockKeyStates> states = readLockKeyStates();
    if (!states) {
        // Nothing to show the state with; the panes stay as plain labels.
        lockKeyTimer_->stop();
        return;
    }
    capsPane_->setText(states->caps ? stringText(59137) : QString());
    numPane_->setText(states->num ? stringText(59138) : QString());
    scrollPane_->setText(states->scroll ? stringText(59139) : QString());
}

void CMainFrame::setCaptureWindow(QWidget* window) {
    if (window == nullptr) {
        window = new QWidget(this);
        window->setObjectName(QStringLiteral("captureWindowPlaceholder"));
    }
    // The frame takes ownership of the new widget.
    setCentralWidget(window);  // deletes the previous one
}

QWidget* CMainFrame::captureWindow() const { return centralWidget(); }

QAction* CMainFrame::commandAction(int command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::setMessageText(const QString& message) { messagePane_->setText(message); }

// With no handler set, the close is always accepted; a handler returning false keeps the window
// open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closeRequestHandler_ && !closeRequestHandler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Trailing slashes are removed, so an address ending in "//" loses both. A value of only slashes
// becomes empty, which the callers treat as no address.
std::string CMainFrame::homeAddress() const {
    std::string address = settings_.getString("App", "HomeAddress");
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

void CMainFrame::openPage(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    // urlOpener_, when set, takes the place of the desktop's default handler.
    if (urlOpener_)
        urlOpener_(url);
    else
        QDesktopServices::openUrl(url);
}

void CMainFrame::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::openOnlineHelp() {
    const std::string home = homeAddress();
    if (home.empty()) {
        // Without the maker's address there is no page to open; no server failed.
        QMessageBox::information(this, stringText(rotalux::kMessageBoxCaption), QString::fromUtf8(kNoHelpAddress));
        return;
    }
    openPage(rotalux::helpPageAddress(home));
}

void CMainFrame::checkForUpdate() {
    const std::string home = homeAddress();
    if (home.empty()) {
        QMessageBox::information(this, stringText(rotalux::kMessageBoxCaption), QString::fromUtf8(kNoUpdateAddress));
        return;
    }
    // The request blocks the GUI thread until the server answers or fails; the wait cursor covers
    // that time.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int published = rotalux::VersionChecker(home).publishedVersion();
    QApplication::restoreOverrideCursor();
    // A published number maps to one of three answers. When the version is up to date, string 160
    // is filled with kVersionText.
    switch (rotalux::answerForPublishedVersion(published)) {
        case rotalux::UpdateCheckAnswer::unavailable:
            QMessageBox::warning(this, stringText(rotalux::kMessageBoxCaption), QString::fromUtf8(kCheckUnavailable));
            break;
        case rotalux::UpdateCheckAnswer::openUpdatePage:
            openPage(rotalux::updatePageAddress(home));
            break;
        case rotalux::UpdateCheckAnswer::upToDate:
            QMessageBox::information(this, stringText(rotalux::kMessageBoxCaption),
                                     QString::fromStdString(rotalux::loadString(160, rotalux::kVersionText)));
            break;
    }
}

void CMainFrame::startVersionCheck() {
    // Only one background check can run at a time: while the previous thread is still joinable, a
    // second call does nothing. After onVersionChecked joins it, a new call can start again.
    if (versionThread_.joinable()) return;
    versionChecker_ = std::make_unique<rotalux::VersionChecker>(homeAddress());
    // The lambda holds the raw checker pointer. versionChecker_ owns the checker and is replaced
    // only by a later call, which comes after this thread has been joined.
    versionThread_ = std::thread([this, checker = versionChecker_.get()] {
        const int published = checker->publishedVersion();
        // Queued to the frame; the frame joins this thread before it is destroyed.
        QMetaObject::invokeMethod(this, [this, published] { onVersionChecked(published); }, Qt::QueuedConnection);
    });
}

// This runs on the frame's thread through the queued call. The worker's last act was to queue it,
// so the join returns at once or nearly.
void CMainFrame::onVersionChecked(int published) {
    if (versionThread_.joinable()) versionThread_.join();
    // Only a number above kVersionNumber changes the pane, but the signal carries the published
    // number in every case.
    if (published > rotalux::kVersionNumber) versionPane_->setText(stringText(284));
    emit versionCheckFinished(published);
}
