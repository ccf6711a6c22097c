// The save confirmation per output type: the path it shows, the buttons it offers, what
// they open, and the .swf association it makes on every opening.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "publish/swf_association.h"
#include "publish/ui/save_ok_dlg.h"
#include "publish_ui_test_support.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
using namespace Vortiq::test;

// Each test gets its own TempDataRoot, and the XDG data and config variables point into it before
// any dialog exists, because merely constructing CSaveOkDlg writes the .swf association (see the
// last test). settings_ refers to Settings::instance() rather than to a per-test object, so each
// test sets the Flash keys it relies on before building a dialog.
class SaveOkDlgTest : public ::testing::Test {
protected:
    SaveOkDlgTest() {
        // The association goes to this test's folders, not the user's.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_.file("xdg-data")));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root_.file("xdg-config")));
    }
    // Both variables are unset again so that code running after this test does not keep writing
    // into this test's folders.
    ~SaveOkDlgTest() override {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    rotalux::test::TempDataRoot root_;
    rotalux::Settings& settings_ = rotalux::Settings::instance();
    // Every dialog gets pointers to these two recorders, and they outlive each dialog because the
    // dialogs are locals inside the test bodies.
    RecordingOpener opener_;
    RecordingMessages messages_;
};

// For the pictures output the shown path is the data file inside the output folder, not the folder
// itself. For every type, control 1155 selects that shown path, while control 1156 hands the raw
// output path to the opener named in playedWith.
TEST_F(SaveOkDlgTest, EachOutputTypeShowsItsPathAndOpensIt) {
    struct Case {
        SaveType type;
        bool singleSwf;
        std::string output;
        QString shown;       // the path shown and selected in the file manager
        QString playedWith;  // the opener "播放动画" uses, empty when hidden
        bool wizard;
    };
    const Case cases[] = {
        {SaveType::flash, true, "/out/show.swf", "/out/show.swf", "swfPlayer", true},
        {SaveType::gif, true, "/out/show.gif", "/out/show.gif", "openPath", false},
        {SaveType::pictures, true, "/out/pictures", "/out/pictures/animationData.xml", "", false},
        {SaveType::html5, true, "/out/page.html", "/out/page.html", "openPath", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        settings_.setBool("Flash", "SingleSwf", c.singleSwf);
        // The recorder keeps calls from earlier iterations, and the index checks below assume only
        // this dialog's clicks are in it.
        opener_.calls.clear();
        CSaveOkDlg dialog(settings_, SaveConfirmation::forSave(settings_, c.type, c.output), nullptr, &opener_,
                          &messages_);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel*>("savedPath")->text(), c.shown);
        EXPECT_EQ(control<QLabel>(dialog, 1030)->text(), QStringLiteral("保存成功！"));
        EXPECT_EQ(dialog.windowTitle(), text(140));

        QTest::mouseClick(control<QPushButton>(dialog, 1155), Qt::LeftButton);
        ASSERT_EQ(opener_.calls.size(), 1u);
        EXPECT_EQ(opener_.calls[0], std::make_pair(QStringLiteral("showItem"), c.shown));

        QPushButton* play = control<QPushButton>(dialog, 1156);
        // isVisible is only meaningful after show(). In the pictures case the 1156 button stays
        // hidden and no second call is expected.
        EXPECT_EQ(play->isVisible(), !c.playedWith.isEmpty());
        if (play->isVisible()) {
            QTest::mouseClick(play, Qt::LeftButton);
            ASSERT_EQ(opener_.calls.size(), 2u);
            EXPECT_EQ(opener_.calls[1], std::make_pair(c.playedWith, QString::fromStdString(c.output)));
        }
        EXPECT_EQ(control<QPushButton>(dialog, 1170)->isVisible(), c.wizard);
        if (c.type == SaveType::flash) screenshot(dialog, "save_ok_flash");
        if (c.type == SaveType::pictures) screenshot(dialog, "save_ok_pictures");
    }
    // messages_ is never cleared, so this checks that none of the four dialogs produced an
    // information message.
    EXPECT_TRUE(messages_.informations.isEmpty());
}

// The runner installed here records what the 1170 button hands over. The single-file form passes
// the .swf path as singleFile with an empty dataFolder, the folder form does the reverse, and one
// click must run it exactly once.
TEST_F(SaveOkDlgTest, WizardGetsTheFileOrTheFolderOfTheFlashForm) {
    for (const bool single : {true, false}) {
        settings_.setBool("Flash", "SingleSwf", single);
        const std::string output = single ? "/out/show.swf" : "/out/show";
        CSaveOkDlg dialog(settings_, SaveConfirmation::forSave(settings_, SaveType::flash, output), nullptr, &opener_,
                          &messages_);
        WizardTarget seen;
        int runs = 0;
        dialog.setWizardRunner([&](QWidget*, const WizardTarget& target) {
            seen = target;
            ++runs;
        });
        dialog.show();
        QTest::mouseClick(control<QPushButton>(dialog, 1170), Qt::LeftButton);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen.singleFile, single ? output : "");
        EXPECT_EQ(seen.dataFolder, single ? "" : output);
    }
}

// With SingleSwf off, the 1156 button gives a message while no preview page exists. Once
// PreviewHtmlFullPath names an existing page, it sends that page to the .swf player instead of the
// output folder.
TEST_F(SaveOkDlgTest, FolderFormPlaysItsLastPreviewPageOrSaysWhyNot) {
    settings_.setBool("Flash", "SingleSwf", false);
    CSaveOkDlg dialog(settings_, SaveConfirmation::forSave(settings_, SaveType::flash, "/out/show"), nullptr,
                      &opener_, &messages_);
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, 1156), Qt::LeftButton);
    // No preview page was built in this data root: the builder's message is shown.
    EXPECT_TRUE(opener_.calls.empty());
    EXPECT_EQ(messages_.informations.size(), 1);

    // The page lies in this test's data root.
    const std::string page = root_.file("preview/show.html");
    ASSERT_TRUE(rotalux::test::writeTextFile(page, "<html></html>"));
    settings_.setString("Flash", "PreviewHtmlFullPath", page);
    QTest::mouseClick(control<QPushButton>(dialog, 1156), Qt::LeftButton);
    ASSERT_EQ(opener_.calls.size(), 1u);
    EXPECT_EQ(opener_.calls[0], std::make_pair(QStringLiteral("swfPlayer"), QString::fromStdString(page)));
    // The count staying at one shows the second click played the page without another message.
    EXPECT_EQ(messages_.informations.size(), 1);
}

// Constructing the dialog, without show() or any click, is enough for the desktop entry and the
// mimeapps file to exist. The paths are taken after the fixture has redirected the XDG variables.
// The second construction must leave mimeapps byte-for-byte unchanged rather than adding another
// entry.
TEST_F(SaveOkDlgTest, EveryOpeningRegistersThePlayerForSwfFiles) {
    const SwfAssociationPaths paths = swfAssociationPaths();
    std::string first;
    for (int opening = 0; opening < 2; ++opening) {
        CSaveOkDlg dialog(settings_, SaveConfirmation::forSave(settings_, SaveType::gif, "/out/a.gif"), nullptr,
                          &opener_, &messages_);
        ASSERT_TRUE(std::filesystem::exists(paths.desktopEntry));
        const std::string mimeApps = rotalux::test::readTextFile(paths.mimeApps);
        EXPECT_NE(mimeApps.find(std::string(kSwfDesktopEntryName)), std::string::npos);
        // The second opening writes the same values again, nothing more.
        if (opening == 0)
            first = mimeApps;
        else
            EXPECT_EQ(mimeApps, first);
    }
}

}  // namespace
