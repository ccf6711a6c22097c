// The main frame's commands, toolbar, status bar, capture window seam and version notices.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/main_frame.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/local_http_server.h"
#include "support/temp_data_root.h"

namespace {

using rotalux::test::LocalHttpServer;
using rotalux::test::TempDataRoot;

// Looks up a string-table entry by number, so each expectation compares against the same text the
// frame loads rather than a copy kept in the test.
QString str(int number) { return QString::fromStdString(rotalux::loadString(number)); }

class MainFrameTest : public ::testing::Test {
protected:
    TempDataRoot dataRoot_;
    // Declared after dataRoot_, so member order ensures the temporary root exists before Settings
    // is built on its path; each test gets its own root, so a HomeAddress written by one test
    // never reaches another.
    rotalux::Settings settings_{dataRoot_.path(), std::getenv("ROTALUX_PROGRAM_DIR")};
};

TEST_F(MainFrameTest, MenusCarryTheCommandsWithTheirShortcuts) {
    CMainFrame frame(settings_);
    EXPECT_EQ(frame.windowTitle(), "Rotalux");

    QStringList menuTitles;
    for (QAction* menu : frame.menuBar()->actions()) menuTitles << menu->text();
    // The whole list of menu titles is compared at once, so adding, removing or reordering a
    // top-level menu fails here.
    EXPECT_EQ(menuTitles, QStringList({"文件(&F)", "工具(&T)", "720度工具(&T)", "帮助(&H)"}));

    struct Entry {
        int command;
        const char* text;
        QKeySequence shortcut;
    };
    // Each entry pairs a command id with its expected text and shortcut; an empty QKeySequence
    // means the action must have no shortcut at all.
    const Entry entries[] = {
        {57600, "新建(&N)", QKeySequence("Ctrl+N")},
        {57603, "保存(&S)", QKeySequence("Ctrl+S")},
        {57665, "退出(&X)", {}},
        {32787, "产品快照(&P)", QKeySequence("Ctrl+P")},
        {32772, "插入分支(&K)", QKeySequence("Ctrl+K")},
        {32773, "删除分支(&D)", QKeySequence("Ctrl+D")},
        {32783, "设置视频设备", QKeySequence("Ctrl+W")},
        {32791, "720成像", {}},
        {32786, "在线文档", {}},
        {57664, "关于 Rotalux(&A)...", {}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.command);
        QAction* action = frame.commandAction(e.command);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(action->shortcut(), e.shortcut);
        // The action's data carries its command id; the toolbar test below reads the same data to
        // find which command each button runs.
        EXPECT_EQ(action->data().toInt(), e.command);
    }
    // An id that no action carries yields nullptr rather than some fallback action.
    EXPECT_EQ(frame.commandAction(12345), nullptr);
}

TEST_F(MainFrameTest, ToolbarHoldsTheFiveButtonsWithTheirTips) {
    CMainFrame frame(settings_);
    QToolBar* toolBar = frame.standardToolBar();
    EXPECT_EQ(toolBar->windowTitle(), str(124));
    QList<int> layout;
    // Separators are recorded as 0, so the expected list fixes both the button order and where the
    // two separators fall.
    for (QAction* action : toolBar->actions()) layout << (action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(layout, QList<int>({57600, 57603, 0, 32772, 32773, 0, 32783}));

    const std::pair<int, const char*> tips[] = {
        {57600, "新建"}, {57603, "保存"}, {32772, "插入分支(Ctrl+K)"}, {32773, "删除分支(Ctrl+D)"},
        {32783, "设置视频设备(Ctrl+W)"},
    };
    for (const auto& [command, tip] : tips) {
        QAction* action = frame.commandAction(command);
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(tip));
        // The status tip must be only the first line of the string-table entry numbered by the
        // command id; any text after the first newline is not used there.
        EXPECT_EQ(action->statusTip(), str(command).section('\n', 0, 0));
        EXPECT_FALSE(action->icon().isNull());
    }
}

TEST_F(MainFrameTest, CommandsForTheCaptureWindowBecomeSignals) {
    CMainFrame frame(settings_);
    // Pointers to member signals let one loop put a fresh spy on each command's own signal; a
    // count of exactly one also catches a command connected twice.
    const std::pair<int, void (CMainFrame::*)()> commands[] = {
        {57600, &CMainFrame::newAnimation},  {57603, &CMainFrame::save},
        {32787, &CMainFrame::productSnapshot}, {32772, &CMainFrame::insertBranch},
        {32773, &CMainFrame::deleteBranch},  {32783, &CMainFrame::deviceSettings},
    };
    for (const auto& [command, signal] : commands) {
        SCOPED_TRACE(command);
        QSignalSpy spy(&frame, signal);
        frame.commandAction(command)->trigger();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(MainFrameTest, StatusBarStartsWithTheLatestVersionNotice) {
    CMainFrame frame(settings_);
    // A new frame shows entry 283 in the version pane before any check has run, at the fixed width
    // the class exports.
    EXPECT_EQ(frame.versionPane()->text(), str(283));
    EXPECT_EQ(frame.versionPane()->width(), CMainFrame::kVersionPaneWidth);
    frame.setMessageText("hello");
    EXPECT_EQ(frame.messagePane()->text(), "hello");
}

TEST_F(MainFrameTest, CaptureWindowReplacesThePlaceholder) {
    CMainFrame frame(settings_);
    // QPointer turns null once the placeholder is destroyed, which is how the test observes that
    // it is gone.
    QPointer<QWidget> placeholder = frame.captureWindow();
    ASSERT_FALSE(placeholder.isNull());
    auto* window = new QWidget;
    frame.setCaptureWindow(window);
    EXPECT_EQ(frame.captureWindow(), window);
    // The placeholder only disappears once deferred deletions are delivered; without this call the
    // isNull check below would run too early.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(placeholder.isNull());
}

TEST_F(MainFrameTest, TheCloseHandlerCanKeepTheFrameOpen) {
    CMainFrame frame(settings_);
    frame.show();
    bool allow = false;
    int asked = 0;
    // The handler is consulted on every close attempt; returning false must cancel the close and
    // leave the window shown.
    frame.setCloseRequestHandler([&] {
        ++asked;
        return allow;
    });
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    allow = true;
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.isVisible());
    // Both attempts reached the handler, so a refused close is not remembered or skipped the next
    // time.
    EXPECT_EQ(asked, 2);
}

TEST_F(MainFrameTest, StartUpCheckShowsTheNoticeOnlyForANewerVersion) {
    // A body of 2381 must count as newer and 2380 must not; a body that is not a number must count
    // as not newer.
    const std::pair<const char*, bool> cases[] = {{"2381", true}, {"2380", false}, {"abcd", false}};
    for (const auto& [body, newer] : cases) {
        SCOPED_TRACE(body);
        LocalHttpServer server(200, body);
        // This test stores the address with a trailing slash and the manual-check test stores it
        // without one, so both forms must be accepted.
        ASSERT_TRUE(settings_.setString("App", "HomeAddress", server.address() + "/"));
        CMainFrame frame(settings_);
        QSignalSpy finished(&frame, &CMainFrame::versionCheckFinished);
        frame.startVersionCheck();
        // The check runs asynchronously; the pane is read only after versionCheckFinished, waited
        // for up to 30 s.
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(frame.versionPane()->text(), newer ? str(284) : str(283));
    }
}

// Runs the manual check and closes the message box it shows, if any; returns the box's text.
QString checkForUpdateAnswer(CMainFrame& frame) {
    QString boxText;
    // checkForUpdate blocks inside the modal box's event loop, so this timer fires within that
    // loop every 20 ms, copies the box's text and accepts the box, letting the call return; if no
    // box ever opens, the returned text stays empty.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    closer.start(20);
    frame.checkForUpdate();
    return boxText;
}

TEST_F(MainFrameTest, ManualCheckOpensTheUpdatePageOnlyForANewerVersion) {
    struct Case {
        int status;
        const char* body;
        bool opensPage;
        QString boxText;
    };
    // The up-to-date message is entry 160 formatted with the program's version text.
    const QString upToDate = QString::fromStdString(rotalux::loadString(160, rotalux::kVersionText));
    // A 404 must not open the page even with a newer body, and neither must a 200 whose body is
    // 12345; for those two cases only the presence of some message box is checked, not its text.
    const Case cases[] = {
        {200, "2381", true, {}}, {200, "2380", false, upToDate}, {404, "2381", false, {}}, {200, "12345", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LocalHttpServer server(c.status, c.body);
        ASSERT_TRUE(settings_.setString("App", "HomeAddress", server.address()));
        CMainFrame frame(settings_);
        frame.show();
        QList<QUrl> opened;
        frame.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        const QString boxText = checkForUpdateAnswer(frame);
        if (c.opensPage) {
            ASSERT_EQ(opened.size(), 1);
            // The page opened must be exactly the one updatePageAddress derives from the same home
            // address.
            EXPECT_EQ(opened[0].toString().toStdString(), rotalux::updatePageAddress(server.address()));
            EXPECT_TRUE(boxText.isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(boxText.isEmpty());
            if (!c.boxText.isEmpty()) {
                EXPECT_EQ(boxText, c.boxText);
            }
        }
    }
}

// Without the maker's address neither command reports a server that failed to answer.
TEST_F(MainFrameTest, WithoutAHomeAddressHelpAndUpdateSayNoAddressIsSet) {
    // An empty home address; both commands must stop before trying to reach any server.
    ASSERT_TRUE(settings_.setString("App", "HomeAddress", ""));
    struct Case {
        int command;
        const char* said;
    } const cases[] = {{CMainFrame::kCommandOnlineHelp, "没有设置帮助地址"},
                       {CMainFrame::kCommandCheckUpdate, "没有设置更新服务器地址"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        CMainFrame frame(settings_);
        frame.show();
        QList<QUrl> opened;
        frame.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        QString boxText;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                box->accept();
            }
        });
        closer.start(20);
        frame.commandAction(c.command)->trigger();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(boxText.startsWith(QString::fromUtf8(c.said))) << boxText.toStdString();
        // The message must not use the wording for a failed connection, so an empty address has to
        // be caught before any request is made.
        EXPECT_FALSE(boxText.contains(QStringLiteral("无法连接"))) << boxText.toStdString();
    }
}

TEST_F(MainFrameTest, OnlineHelpOpensTheHelpPageBelowTheHomeAddress) {
    ASSERT_TRUE(settings_.setString("App", "HomeAddress", "https://maker.example/"));
    CMainFrame frame(settings_);
    QList<QUrl> opened;
    frame.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    frame.commandAction(CMainFrame::kCommandOnlineHelp)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://maker.example/rotaluxhelp.html"));
}

}  // namespace
