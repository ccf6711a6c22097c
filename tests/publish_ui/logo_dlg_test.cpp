// The logo, text and music dialog: its values round-trip through the "Logo" settings, the
// preview is the picture stamped by LogoOverlay, and a web logo is fetched without
// blocking the dialog, a server that never answers ending with a message.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <fstream>
#include <iterator>

#include "publish/ui/logo_dlg.h"
#include "support/held_http_server.h"
#include "publish_ui_fixture.h"
#include "publish_ui_test_support.h"

namespace {

using namespace Vortiq;
using namespace Vortiq::test;

using HeldServer = rotalux::test::HeldHttpServer;

class LogoDlgTest : public ::testing::Test, protected LogoFixture {
protected:
    // Thumbnail width and height passed to every dialog opened through openDialog.
    static constexpr QSize kThumbnail{64, 48};

    // Builds and shows a dialog on the fixture's settings and key frames; a test can pass shorter
    // download time-outs.
    std::unique_ptr<CLogoDlg> openDialog(DownloadOptions download = {}) {
        auto dialog = std::make_unique<CLogoDlg>(settings, keyFrames, kWidth, kHeight, kThumbnail.width(),
                                                 kThumbnail.height(), nullptr, &messages_, download);
        dialog->show();
        return dialog;
    }
    // The fixture logo's bytes, which a held server sends as its answer.
    std::string logoBytes() const {
        std::ifstream file(logoPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    RecordingMessages messages_;
};

TEST_F(LogoDlgTest, ValuesEnteredInTheDialogAreWhatOkStores) {
    auto dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("商标和背景音乐"));
    // The font-size list has 16 entries, with 24 selected when nothing is stored.
    EXPECT_EQ(control<QComboBox>(*dialog, 1151)->count(), 16);
    EXPECT_EQ(control<QComboBox>(*dialog, 1151)->currentText(), "24");

    control<QLineEdit>(*dialog, 1005)->setText(QString::fromStdString(logoPath));
    // A local path loads at once, with no download.
    ASSERT_TRUE(dialog->editor().overlay().logoLoaded());
    control<QSlider>(*dialog, 1180)->setValue(60);
    // Drag the logo (at the corner) 50 output pixels right and 20 down on the preview.
    QWidget* preview = dialog->findChild<QWidget*>("preview");
    const double zoom = dialog->editor().zoomX();
    // Points are output pixels scaled by the preview's zoom; truncation to int is why positions
    // are checked within 2 pixels.
    const QPoint start(int(10 * zoom), int(10 * zoom));
    const QPoint end(start.x() + int(50 * zoom), start.y() + int(20 * zoom));
    QTest::mouseMove(preview, start);
    QTest::mousePress(preview, Qt::LeftButton, {}, start);
    // Built by hand so that the move reports the left button as held between press and release.
    QMouseEvent move(QEvent::MouseMove, end, preview->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, end);
    const int32_t lx = dialog->editor().overlay().logoX(), ly = dialog->editor().overlay().logoY();
    EXPECT_NEAR(lx, 50, 2);
    EXPECT_NEAR(ly, 20, 2);
    control<QLineEdit>(*dialog, 1145)->setText(QStringLiteral("小店Shop"));
    control<QComboBox>(*dialog, 1151)->setCurrentText("36");
    dialog->setTextColour(0x00FF8000);
    control<QSlider>(*dialog, 1179)->setValue(80);
    control<QLineEdit>(*dialog, 1007)->setText(QStringLiteral("/music/a.mp3"));
    // The text, now at the corner over the logo, is what a press there takes.
    const auto dragBy = [&](QPoint from, QPoint by) {
        const QPoint to = from + by;
        QTest::mouseMove(preview, from);
        QTest::mousePress(preview, Qt::LeftButton, {}, from);
        QMouseEvent moved(QEvent::MouseMove, to, preview->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(preview, &moved);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, to);
    };
    dragBy(QPoint(int(5 * zoom), int(5 * zoom)), QPoint(int(150 * zoom), int(280 * zoom)));
    EXPECT_NEAR(dialog->editor().overlay().textX(), 150, 2);
    EXPECT_NEAR(dialog->editor().overlay().textY(), 280, 2);
    // Dragging the text leaves the logo where the first drag put it.
    EXPECT_EQ(dialog->editor().overlay().logoX(), lx);

    screenshot(*dialog, "logo_dialog");

    // Button 1 is OK; with the logo loaded, no question is asked before storing.
    QTest::mouseClick(control<QPushButton>(*dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages_.questions.isEmpty());
    const LogoSettings stored = LogoSettings::read(settings);
    EXPECT_EQ(stored.address, logoPath);
    // The logo is 100 × 40, so its stored centre is computed from its left or top edge, its size
    // and the output size.
    EXPECT_EQ(stored.imageCenterXPercent, centreFromPosition(lx, 100, kWidth));
    EXPECT_EQ(stored.imageCenterYPercent, centreFromPosition(ly, 40, kHeight));
    EXPECT_EQ(stored.imageAlpha, 60);
    EXPECT_EQ(stored.text, "小店Shop");
    EXPECT_EQ(stored.fontSize, 36);
    EXPECT_EQ(stored.textColor, 0x00FF8000u);
    EXPECT_EQ(stored.textAlpha, 80);
    EXPECT_EQ(stored.music, "/music/a.mp3");

    // Opened again, the dialog shows what was stored, the logo where it was left.
    auto again = openDialog();
    EXPECT_EQ(again->editor().overlay().logoX(), lx);
    EXPECT_EQ(control<QLineEdit>(*again, 1145)->text(), QStringLiteral("小店Shop"));
    EXPECT_EQ(control<QSlider>(*again, 1179)->value(), 80);
    EXPECT_EQ(control<QComboBox>(*again, 1151)->currentText(), "36");
}

TEST_F(LogoDlgTest, PreviewIsTheKeyFrameStampedByTheOverlay) {
    settings.setString("Logo", "Address", logoPath);
    settings.setInt("Logo", "ImageCenterXPercent", 50000);
    settings.setInt("Logo", "ImageCenterYPercent", 50000);
    settings.setInt("Logo", "ImageAlpha", 50);
    auto dialog = openDialog();
    // After tool button 1053 is clicked, the selected key frame is 1, and the preview must show
    // that frame.
    control<QToolButton>(*dialog, 1053)->click();
    EXPECT_EQ(dialog->editor().selectedIndex(), 1);

    // The same frame stamped by the GIF output's stamper.
    rotalux::RgbImage expected = dialog->editor().picture();
    // A row-by-row copy, 3 bytes per pixel, so stamping leaves the editor's own picture untouched.
    rotalux::RgbImage copy(expected.width, expected.height);
    for (int32_t y = 0; y < expected.height; ++y) std::memcpy(copy.row(y), expected.row(y), size_t(expected.width) * 3);
    LogoOverlay stamper(settings);
    // This call takes the height first, then the width.
    stamper.LoadLogoSettings(kHeight, kWidth);
    stamper.StampFrame(copy);
    const QImage& shown = dialog->previewImage();
    ASSERT_EQ(shown.width(), kWidth);
    // The centre, a corner and a point near the far corner; only red and blue are compared.
    for (const QPoint p : {QPoint(240, 180), QPoint(5, 5), QPoint(470, 350)}) {
        const QRgb pixel = shown.pixel(p);
        EXPECT_EQ(qRed(pixel), copy.at(p.x(), p.y()).red) << p.x() << "," << p.y();
        EXPECT_EQ(qBlue(pixel), copy.at(p.x(), p.y()).blue) << p.x() << "," << p.y();
    }
    // The centre pixel differs from the unstamped frame, so an unstamped preview could not pass
    // the comparisons above.
    EXPECT_NE(qRed(shown.pixel(240, 180)), dialog->editor().picture().at(240, 180).red);
}

TEST_F(LogoDlgTest, UnloadedLogoAsksBeforeOkAndNoKeepsTheDialog) {
    auto dialog = openDialog();
    control<QLineEdit>(*dialog, 1005)->setText("/no/such/logo.bmp");
    // Answering no keeps the dialog open and writes nothing.
    messages_.answer = false;
    QTest::mouseClick(control<QPushButton>(*dialog, 1), Qt::LeftButton);
    ASSERT_EQ(messages_.questions.size(), 1);
    // The question is string 225 formatted with the address.
    EXPECT_EQ(messages_.questions[0], QString::fromStdString(rotalux::loadString(225, "/no/such/logo.bmp")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(settings.getString("Logo", "Address"), "");

    messages_.answer = true;
    // Answering yes accepts the dialog and stores the address, even though no logo loaded.
    QTest::mouseClick(control<QPushButton>(*dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings.getString("Logo", "Address"), "/no/such/logo.bmp");
}

TEST_F(LogoDlgTest, WebLogoLoadsWhileTheDialogKeepsRunning) {
    HeldServer server;
    ASSERT_NE(server.port(), 0);
    auto dialog = openDialog();
    // A web address is not loaded at once; the download runs while the dialog keeps working.
    control<QLineEdit>(*dialog, 1005)->setText(QString::fromStdString(server.url("/shop/logo.png")));
    EXPECT_FALSE(dialog->editor().overlay().logoLoaded());
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }));
    EXPECT_FALSE(dialog->logoStatus().isEmpty());  // "downloading"

    // While the server holds its answer the dialog goes on taking input and repainting.
    control<QLineEdit>(*dialog, 1145)->setText("ABC");
    EXPECT_EQ(dialog->editor().overlay().text(), "ABC");
    // 100 ms of event processing with the answer still held: the download must not have ended.
    QTest::qWait(100);
    EXPECT_TRUE(dialog->downloading());

    // The released answer is the fixture logo, 100 pixels wide; once loaded, it is also written to
    // the logo cache file.
    server.release(logoBytes());
    ASSERT_TRUE(waitUntil([&] { return dialog->editor().overlay().logoLoaded(); }));
    EXPECT_FALSE(dialog->downloading());
    EXPECT_TRUE(dialog->logoStatus().isEmpty());
    EXPECT_EQ(dialog->editor().overlay().logoWidth(), 100);
    EXPECT_TRUE(std::filesystem::exists(settings.logoCacheFile()));
}

TEST_F(LogoDlgTest, ServerThatNeverAnswersEndsWithATimeOutMessage) {
    HeldServer server;
    ASSERT_NE(server.port(), 0);
    DownloadOptions quick;
    // Short time-outs so the transfer gives up within seconds; the wait below allows up to 20 s.
    quick.connectTimeoutMs = 1000;
    quick.totalTimeoutMs = 1500;
    auto dialog = openDialog(quick);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/logo.png";
    control<QLineEdit>(*dialog, 1005)->setText(QString::fromStdString(address));
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }));
    // The dialog still answers while the transfer hangs.
    control<QLineEdit>(*dialog, 1145)->setText("ABC");
    EXPECT_EQ(dialog->editor().overlay().text(), "ABC");
    ASSERT_TRUE(waitUntil([&] { return !dialog->downloading(); }, 20000));
    // The message names the address and contains the time-out wording.
    EXPECT_TRUE(dialog->logoStatus().contains(QString::fromStdString(address)));
    EXPECT_TRUE(dialog->logoStatus().contains(QStringLiteral("下载超时")));
    EXPECT_FALSE(dialog->editor().overlay().logoLoaded());
    screenshot(*dialog, "logo_dialog_timeout");
}

TEST_F(LogoDlgTest, CameraSizedOutputFitsALaptopScreen) {
    // A 1280 × 720 output with 80 × 45 thumbnails and the default download options.
    CLogoDlg dialog(settings, keyFrames, 1280, 720, 80, 45, nullptr, &messages_);
    dialog.show();
    QTest::qWait(20);
    // 1366 x 768 less a title bar and a panel.
    EXPECT_LE(dialog.frameGeometry().width(), 1366);
    EXPECT_LE(dialog.height(), 768 - 60);
    // The preview must be scaled below full size to fit.
    EXPECT_LT(dialog.editor().zoomX(), 1.0);
    screenshot(dialog, "logo_dialog_1280x720");
}

TEST_F(LogoDlgTest, ClosingDuringADownloadEndsIt) {
    HeldServer server;
    auto dialog = openDialog();  // default time-outs: 30 s
    control<QLineEdit>(*dialog, 1005)->setText(
        QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + "/logo.png"));
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }));
    dialog.reset();  // cancels and joins the worker; no result arrives for the gone dialog
    // There are no checks here: the test passes if destroying the dialog during a download and the
    // short wait afterwards complete.
    QTest::qWait(50);
}

}  // namespace
