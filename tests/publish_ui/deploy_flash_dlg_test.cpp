// The Flash publishing wizard through its dialog: the steps and their checks, the keys,
// the embed code and its copy to the clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "publish/ui/deploy_flash_dlg.h"
#include "publish_ui_test_support.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
using namespace Vortiq::test;

class DeployFlashDlgTest : public ::testing::Test {
protected:
    // Types an address into edit 1161 and clicks button 1032, the button these tests use to
    // advance the wizard.
    void enter(CDeployFlashDlg& dialog, const QString& address) {
        auto* edit = control<QLineEdit>(dialog, 1161);
        edit->setText(address);
        QTest::mouseClick(control<QPushButton>(dialog, 1032), Qt::LeftButton);
    }
    bool visible(CDeployFlashDlg& dialog, int id) { return control<QWidget>(dialog, id)->isVisible(); }

    // Declared before settings_, so it is constructed before Settings::instance() is called for
    // the reference.
    rotalux::test::TempDataRoot root_;
    rotalux::Settings& settings_ = rotalux::Settings::instance();
    RecordingOpener opener_;
    RecordingMessages messages_;
};

TEST_F(DeployFlashDlgTest, FolderFormWalksThreeStepsToTheEmbedCode) {
    // Folder form: a published folder and no single file, so the wizard opens at step 1 asking for
    // the player's address.
    CDeployFlashDlg dialog(settings_, "/home/u/out/20131207_2", "", nullptr, &opener_, &messages_);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Flash发布向导"));
    EXPECT_EQ(dialog.wizard().step(), 1);
    EXPECT_TRUE(visible(dialog, 1161));
    EXPECT_FALSE(visible(dialog, 1134));
    EXPECT_FALSE(visible(dialog, 1031));
    EXPECT_EQ(control<QLineEdit>(dialog, 1161)->text(), text(203));
    screenshot(dialog, "wizard_step1");

    // A player address without a scheme is refused with the entry named; the step stays.
    enter(dialog, "www.example.com/flash/Vir3OZodudi.swf");
    ASSERT_EQ(messages_.warnings.size(), 1);
    EXPECT_TRUE(messages_.warnings[0].startsWith("www.example.com/flash/Vir3OZodudi.swf"));
    EXPECT_EQ(dialog.wizard().step(), 1);

    // At step 1, button 1155 asks the opener to show the player file named by the settings.
    QTest::mouseClick(control<QPushButton>(dialog, 1155), Qt::LeftButton);
    ASSERT_EQ(opener_.calls.size(), 1u);
    EXPECT_EQ(opener_.calls[0].first, "showItem");
    EXPECT_EQ(opener_.calls[0].second.toStdString(), settings_.playerFile());

    // Accepted: the address is stored in the Flash section, and the edit is prefilled with the
    // player's folder followed by the published folder's last name.
    enter(dialog, "http://www.example.com/flash/Vir3OZodudi.swf");
    EXPECT_EQ(dialog.wizard().step(), 2);
    EXPECT_EQ(settings_.getString("Flash", "Vir3OZodudiURL"), "http://www.example.com/flash/Vir3OZodudi.swf");
    EXPECT_EQ(control<QLineEdit>(dialog, 1161)->text(), QStringLiteral("http://www.example.com/flash/20131207_2"));
    EXPECT_TRUE(visible(dialog, 1031));
    screenshot(dialog, "wizard_step2");

    // Outside the player's folder: warning with that folder's address.
    enter(dialog, "http://elsewhere.example/20131207_2");
    ASSERT_EQ(messages_.warnings.size(), 2);
    EXPECT_EQ(messages_.warnings[1], QString::fromStdString(rotalux::loadString(213, "http://www.example.com/flash")));
    EXPECT_EQ(dialog.wizard().step(), 2);

    // A subfolder of the player's folder is accepted; the embed code's target is its path relative
    // to that folder.
    enter(dialog, "http://www.example.com/flash/shows/20131207_2");
    EXPECT_EQ(dialog.wizard().step(), 3);
    EXPECT_TRUE(visible(dialog, 1134));
    EXPECT_TRUE(visible(dialog, 1172));
    EXPECT_FALSE(visible(dialog, 1161));
    EXPECT_FALSE(visible(dialog, 1155));
    EXPECT_EQ(control<QPushButton>(dialog, 1032)->text(), text(211));
    const QString code = control<QPlainTextEdit>(dialog, 1134)->toPlainText();
    EXPECT_TRUE(code.contains(QStringLiteral("width=\"480px\" height=\"404px\"")));
    // The ampersand is written as &amp; in the code, and with no frame border the size is 480 ×
    // 404.
    EXPECT_TRUE(code.contains(QStringLiteral(
        "http://www.example.com/flash/Vir3OZodudi.swf?target=shows/20131207_2&amp;showFrameBorder=false")));
    EXPECT_FALSE(code.contains(QStringLiteral("autoRotateDelay")));
    screenshot(dialog, "wizard_step3");

    // Button 1172 copies the code to the clipboard and reports string 214 once.
    QTest::mouseClick(control<QPushButton>(dialog, 1172), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    EXPECT_EQ(messages_.informations, QStringList{text(214)});

    // At step 3 the same button finishes the wizard and accepts the dialog.
    QTest::mouseClick(control<QPushButton>(dialog, 1032), Qt::LeftButton);
    EXPECT_TRUE(dialog.wizard().finished());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DeployFlashDlgTest, KeysStepOutsideTheEditsAndEscapeDoesNotClose) {
    // A stored player address with a scheme, so pressing N can leave step 1 without a warning.
    settings_.setString("Flash", "Vir3OZodudiURL", "https://cdn.example/p/Vir3OZodudi.swf");
    CDeployFlashDlg dialog(settings_, "/out/show", "", nullptr, &opener_, &messages_);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    // Typed into the address box, N is a letter of the address.
    control<QLineEdit>(dialog, 1161)->setFocus();
    QTest::keyClick(control<QLineEdit>(dialog, 1161), Qt::Key_N);
    EXPECT_EQ(dialog.wizard().step(), 1);
    // The N typed above went into the address, so the address is restored before the key is tried
    // outside the edit.
    control<QLineEdit>(dialog, 1161)->setText("https://cdn.example/p/Vir3OZodudi.swf");

    control<QPushButton>(dialog, 1032)->setFocus();
    // With focus on a button, N moves the wizard forward and B moves it back.
    QTest::keyClick(&dialog, Qt::Key_N);
    EXPECT_EQ(dialog.wizard().step(), 2);
    control<QPushButton>(dialog, 1032)->setFocus();
    QTest::keyClick(&dialog, Qt::Key_B);
    EXPECT_EQ(dialog.wizard().step(), 1);
    EXPECT_TRUE(messages_.warnings.isEmpty());
}

TEST_F(DeployFlashDlgTest, SingleFileStartsAtTheCodeAndShowsTheSwf) {
    // With the frame border on, the embed size grows by 10 in each dimension, to 490 × 414.
    settings_.setBool("Flash", "ShowFrameBorder", true);
    // Single-file form: no folder, so the wizard opens at step 3.
    CDeployFlashDlg dialog(settings_, "", "/out/show.swf", nullptr, &opener_, &messages_);
    dialog.show();
    EXPECT_EQ(dialog.wizard().step(), 3);
    EXPECT_FALSE(visible(dialog, 1031));
    EXPECT_TRUE(visible(dialog, 1155));
    EXPECT_EQ(control<QLabel>(dialog, 1138)->text(), text(307));
    const QString code = control<QPlainTextEdit>(dialog, 1134)->toPlainText();
    EXPECT_TRUE(code.contains(QStringLiteral("width=\"490px\" height=\"414px\"")));
    EXPECT_TRUE(code.contains(QStringLiteral("http://xxxxxxxxxxxxxxxxxx.swf")));
    screenshot(dialog, "wizard_single_file");

    // Here button 1155 shows the published swf file instead of the player file.
    QTest::mouseClick(control<QPushButton>(dialog, 1155), Qt::LeftButton);
    ASSERT_EQ(opener_.calls.size(), 1u);
    EXPECT_EQ(opener_.calls[0], std::make_pair(QStringLiteral("showItem"), QStringLiteral("/out/show.swf")));
}

}  // namespace
