// The editing dialogs on key frames of the demo turntable: the adjust dialog's boxes and
// sliders, OK and Cancel, the crop boxes, the eraser's tools, the preview dialog's marks,
// and one animation adjusted, cropped and erased through the dialogs and then published,
// its published pictures compared with the edits. Each dialog is also saved as a
// screenshot (ROTALUX_SCREENSHOT_DIR) for a look at its layout.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "ui/opengl_control.h"
#include "capture/animation.h"
#include "capture/demo_turntable_scene.h"
#include "capture/key_frame.h"
#include "capture/key_frame_source.h"
#include "capture/sequence.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "ui/dialog_services.h"
#include "edit/edit_files.h"
#include "edit/ui/edit_dlg.h"
#include "edit/ui/edit_dlg_base.h"
#include "edit/ui/edit_widgets.h"
#include "edit/ui/erase_background_dlg.h"
#include "edit/ui/erase_cursors.h"
#include "edit/ui/frame_dialogs.h"
#include "publish/pictures_export.h"
#include "support/temp_data_root.h"

// The GL driver behind the preview control keeps allocations past exit; leaks are checked in the
// programs without a GL context.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using Vortiq::AdjustQuantity;
using Vortiq::KeyFrame;

// Collects warnings and informational messages in one list, so a test can assert that none
// appeared or count them.
class RecordingPresenter final : public MessagePresenter {
public:
    void warn(QWidget*, const QString& text) override { warnings.append(text); }
    void inform(QWidget*, const QString& text) override { warnings.append(text); }
    QStringList warnings;
};

// A turn of the demo turntable as key frames of a root sequence, their pictures written
// where a recording writes them.
class DemoKeyFrames {
public:
    // The key frame folders come from the settings, which the fixture's temporary data root
    // scopes.
    explicit DemoKeyFrames(int count) : animation(Vortiq::KeyFrameFolders::from(rotalux::Settings::instance())) {
        Vortiq::DemoTurntableParameters parameters;
        parameters.leadInMs = 0;
        parameters.noiseAmplitude = 1;
        Vortiq::DemoTurntableScene scene(parameters);
        Vortiq::Sequence& root = animation.createRootSequence();
        const std::string folder = rotalux::Settings::instance().editSourceFolder();
        for (int i = 0; i < count; ++i) {
            rotalux::RgbImage frame(640, 480);
            // Spreads the frames over one period of the turntable.
            scene.render(uint32_t(i * parameters.periodMs / count), frame);
            const std::string path = folder + "/" + KeyFrame::fileName(animation.nextKeyFrameNumber());
            // Saved as JPEG at quality 95, which is lossy, so the tests below compare by relations
            // and tolerances rather than exact pixels.
            EXPECT_TRUE(rotalux::codecs::saveJpeg(frame, path, 95));
            KeyFrame& keyFrame = animation.addKeyFrame(animation.makeKeyFrame(path, &root));
            keyFrame.selected = true;
        }
    }
    // Returns a copy of the root sequence's key frame pointers.
    std::vector<KeyFrame*> list() const { return animation.root()->keyFrames; }
    Vortiq::Animation animation;
};

// Shows the dialog and waits 50 ms so it is laid out and painted before it is grabbed.
void screenshot(QWidget& dialog, const char* name) {
    dialog.show();
    QTest::qWait(50);
    QDir().mkpath(ROTALUX_SCREENSHOT_DIR);
    dialog.grab().save(QString(ROTALUX_SCREENSHOT_DIR) + "/" + name + ".png");
    // Every dialog fits the smallest screen the program supports.
    EXPECT_LE(dialog.width(), 1366) << name;
    EXPECT_LE(dialog.height(), 740) << name;
}

rotalux::Rgb8 centreOf(const std::string& path) {
    rotalux::RgbImage picture;
    EXPECT_TRUE(rotalux::codecs::loadPicture(path, picture)) << path;
    // On a failed load, returns a default pixel instead of indexing an empty picture.
    return picture.empty() ? rotalux::Rgb8{} : picture.row(picture.height / 2)[picture.width / 2];
}

// Each test gets a fresh temporary data root and an empty message list.
class EditDialogs : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    RecordingPresenter messages;
};

TEST_F(EditDialogs, AdjustBoxesAndSlidersFollowEachOtherAndOkAppliesOnce) {
    DemoKeyFrames demo(4);
    {
        CEditDlg dialog(demo.list(), &messages);
        screenshot(dialog, "adjust");
        // Slider positions are the value plus 100, so 150 shows as 50.
        dialog.slider(AdjustQuantity::brightness)->setValue(150);
        EXPECT_EQ(dialog.box(AdjustQuantity::brightness)->text(), "50");
        dialog.box(AdjustQuantity::contrast)->clear();
        QTest::keyClicks(dialog.box(AdjustQuantity::contrast), "15x.");
        EXPECT_EQ(dialog.box(AdjustQuantity::contrast)->text(), "15");  // letters and the point swallowed
        EXPECT_EQ(dialog.slider(AdjustQuantity::contrast)->value(), 20);  // the slider stops at its end
        // The key frame keeps 15 although the slider could not show it; index 1 holds contrast and
        // index 0 brightness.
        EXPECT_EQ(demo.list()[0]->adjustments[1], 15);                     // the value is kept as typed
        dialog.box(AdjustQuantity::contrast)->setValue(0);
        // Copies the current values to every key frame, so key frame 3 gets brightness 50.
        dialog.findChild<QPushButton*>("adjustAll")->click();
        EXPECT_EQ(demo.list()[3]->adjustments[0], 50);
        // OK commits the edits: every key frame then reads its edited picture, and its adjustments
        // are back at zero.
        dialog.findChild<QPushButton*>("ok")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    for (KeyFrame* keyFrame : demo.list()) {
        EXPECT_EQ(keyFrame->currentPicturePath(), keyFrame->editedPath);
        EXPECT_GT(centreOf(keyFrame->editedPath).green, centreOf(keyFrame->picturePath).green);
        EXPECT_EQ(keyFrame->adjustments, (std::array<int32_t, 4>{}));
    }
    // Cancel: the edited pictures stay as they are.
    const rotalux::Rgb8 before = centreOf(demo.list()[1]->editedPath);
    {
        CEditDlg dialog(demo.list(), &messages);
        // Position 0 is brightness -100; Cancel must not write it.
        dialog.slider(AdjustQuantity::brightness)->setValue(0);
        dialog.findChild<QPushButton*>("cancel")->click();
    }
    EXPECT_EQ(centreOf(demo.list()[1]->editedPath), before);
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join("\n").toStdString();
}

// A paste, by keys or by the edit menu, passes the rules typing does: letters and a stray
// point are refused whole, a number beyond the box's limits is clamped.
TEST_F(EditDialogs, PastedNumbersPassTheKeyRules) {
    DemoKeyFrames demo(2);
    CEditDlg dialog(demo.list(), &messages);
    CNumEdit* box = dialog.box(AdjustQuantity::brightness);
    struct Case {
        const char* pasted;
        const char* shown;
    };
    const Case cases[] = {
        {"abc", "20"}, {"3x", "20"}, {"1.5", "20"}, {" 35\n", "35"}, {"-42", "-42"}, {"99999999999", "999"},
    };
    for (const Case& c : cases) {
        for (const bool keys : {true, false}) {
            SCOPED_TRACE(std::string(c.pasted) + (keys ? " by keys" : " by the menu"));
            box->setValue(20);
            // Selecting everything makes the paste replace the old text instead of inserting into
            // it.
            box->selectAll();
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            if (keys) QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            else box->paste();
            EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(demo.list()[0]->adjustments[0], box->text().toInt());
            const int position = std::clamp(box->text().toInt() + 100, 0, 200);
            EXPECT_EQ(dialog.slider(AdjustQuantity::brightness)->value(), position);
        }
    }
}

// The pen's and the eyedropper's drawn tips lie where the drawing and the colour pick take
// their points, at every zoom; the drag arrows cross at the pointer.
TEST(EraseCursors, DrawnTipsLieWhereThePointsAreTaken) {
    // Converting to ARGB32 lets qAlpha read the alpha whatever the pixmap's format; points outside
    // the pixmap count as not drawn.
    const auto opaqueAt = [](const QCursor& cursor, QPoint at) {
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        return image.rect().contains(at) && qAlpha(image.pixel(at)) == 255;
    };
    for (const double zoom : {1.0, 0.5, 0.3}) {
        SCOPED_TRACE(zoom);
        const QCursor pen = eraseCursor(EraseCursor::pen, zoom);
        // The pen's tip offset stays fixed at every zoom, while the eyedropper's scales with it,
        // within 0.5 for rounding.
        EXPECT_EQ(eraseCursorTip(EraseCursor::pen, zoom), QPoint(Vortiq::kPenTip.x, Vortiq::kPenTip.y));
        EXPECT_TRUE(opaqueAt(pen, pen.hotSpot() + eraseCursorTip(EraseCursor::pen, zoom)));
        const QCursor dropper = eraseCursor(EraseCursor::eyedropper, zoom);
        const QPoint tip = eraseCursorTip(EraseCursor::eyedropper, zoom);
        EXPECT_NEAR(tip.x(), Vortiq::kEyedropperTip.x * zoom, 0.5);
        EXPECT_NEAR(tip.y(), Vortiq::kEyedropperTip.y * zoom, 0.5);
        EXPECT_TRUE(opaqueAt(dropper, dropper.hotSpot() + tip));
    }
    const QCursor drag = eraseCursor(EraseCursor::contourDrag, 1);
    // The drag cursor is opaque at its hot spot, where its arrows cross.
    EXPECT_TRUE(opaqueAt(drag, drag.hotSpot()));
    EXPECT_EQ(eraseCursor(EraseCursor::arrow, 1).shape(), Qt::ArrowCursor);

    // For a look: the three cursors on a mid grey, four times enlarged, hot spots in red.
    QImage sheet(3 * 40, 40, QImage::Format_RGB32);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    int x = 4;
    for (const EraseCursor kind : {EraseCursor::pen, EraseCursor::eyedropper, EraseCursor::contourDrag}) {
        const QCursor cursor = eraseCursor(kind, 1);
        painter.drawPixmap(x, 4, cursor.pixmap());
        painter.fillRect(QRect(QPoint(x, 4) + cursor.hotSpot(), QSize(1, 1)), Qt::red);
        x += 40;
    }
    painter.end();
    QDir().mkpath(ROTALUX_SCREENSHOT_DIR);
    sheet.scaled(sheet.size() * 4).save(QString(ROTALUX_SCREENSHOT_DIR) + "/erase_cursors.png");
}

TEST_F(EditDialogs, EachEraserToolShowsItsCursorOverThePreview) {
    DemoKeyFrames demo(2);
    CEraseBackgroundDlg dialog(demo.list(), rotalux::Settings::instance(), &messages);
    COpenGLControl* preview = dialog.previewControl();
    // True only if the dialog reports the kind and the shown cursor matches a freshly built one at
    // the current zoom in shape, hot spot and pixels.
    const auto shows = [&](EraseCursor kind) {
        const QCursor expected = eraseCursor(kind, dialog.zoom());
        const QCursor shown = preview->cursor();
        return dialog.cursorKind() == kind && shown.shape() == expected.shape() &&
               shown.hotSpot() == expected.hotSpot() &&
               shown.pixmap().toImage() == expected.pixmap().toImage();
    };
    EXPECT_TRUE(shows(EraseCursor::eyedropper)) << "the dialog opens picking the background colour";
    dialog.setTool(CEraseBackgroundDlg::manualMatting);
    EXPECT_TRUE(shows(EraseCursor::pen));
    dialog.setTool(CEraseBackgroundDlg::adjustContour);
    EXPECT_TRUE(shows(EraseCursor::arrow));

    // Over a point of the contour the drag arrows show, away from it the arrow again.
    dialog.session().contour() = {{100, 100}, {300, 100}, {200, 300}};
    const auto moveTo = [&](QPointF at) {
        // A hover move with no buttons pressed.
        QMouseEvent move(QEvent::MouseMove, at, preview->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(preview, &move);
    };
    moveTo(QPointF(300, 100) * dialog.zoom());
    EXPECT_TRUE(shows(EraseCursor::contourDrag));
    // (200, 180) lies inside the triangle, away from every contour point.
    moveTo(QPointF(200, 180) * dialog.zoom());
    EXPECT_TRUE(shows(EraseCursor::arrow));
    dialog.setTool(CEraseBackgroundDlg::pickBackground);
    EXPECT_TRUE(shows(EraseCursor::eyedropper));
}

TEST_F(EditDialogs, UnreadableKeyFrameIsReportedAndTheOthersStayEditable) {
    DemoKeyFrames demo(3);
    // Truncating key frame 1's picture makes it unreadable.
    std::filesystem::resize_file(demo.list()[1]->picturePath, 20);
    CCropDlg dialog(demo.list(), &messages);
    // Moving to key frame 1 fails to load it and raises one warning naming its path.
    dialog.selectNext();
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_TRUE(messages.warnings[0].contains(QString::fromStdString(demo.list()[1]->picturePath)));
    // Moves on to key frame 2, which still loads.
    dialog.selectNext();
    // A crop of zero width: OK is refused with a second warning, and no edited picture is written.
    dialog.setBoxes(0, 0, 0, 100);
    dialog.findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a crop without area is refused";
    EXPECT_EQ(messages.warnings.size(), 2);
    EXPECT_FALSE(Vortiq::pictureFileExists(demo.list()[0]->editedPath));
}

TEST_F(EditDialogs, RotateAndStartPositionDialogs) {
    DemoKeyFrames demo(4);
    {
        CRotateDlg dialog(demo.list(), &messages);
        dialog.findChild<QPushButton*>("clockwise")->click();
        screenshot(dialog, "rotate");
        // Clockwise turns 640 x 480 into 480 x 640.
        EXPECT_EQ(dialog.currentSize(), (rotalux::ImageSize{480, 640}));
        dialog.findChild<QPushButton*>("ok")->click();
    }
    rotalux::RgbImage turned;
    ASSERT_TRUE(rotalux::codecs::loadPicture(demo.list()[2]->currentPicturePath(), turned));
    EXPECT_EQ(turned.width, 480);
    std::vector<KeyFrame*> order = demo.list();
    CChooseStartPosDlg start(order, &messages);
    screenshot(start, "start_position");
    // Key frame 2 becomes first and key frame 1 last, as with rotateToStart.
    start.selectKeyFrame(2);
    start.findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(order.front(), demo.list()[2]);
    EXPECT_EQ(order.back(), demo.list()[1]);
}

TEST_F(EditDialogs, PreviewDialogMarksTheFramesAfterTheChosenOne) {
    DemoKeyFrames demo(6);
    const std::vector<KeyFrame*> list = demo.list();
    Vortiq::ArrayKeyFrameSource source(list);
    CPreviewDlg dialog(source, 2);
    screenshot(dialog, "preview_last_frame");
    // With 6 key frames the dialog opens at index 5.
    EXPECT_EQ(dialog.selectedIndex(), 5);  // opens on the last key frame
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "Escape does not close it";
    // Direction 2: a drag to the left steps back, one key frame per 3 pixels.
    COpenGLControl* preview = dialog.findChild<COpenGLControl*>();
    // A drag of 3 pixels to the left, exactly one step back, from 5 to 4.
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(100, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(97, 50), preview->mapToGlobal(QPointF(97, 50)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(97, 50));
    EXPECT_EQ(dialog.selectedIndex(), 4);
    dialog.selectKeyFrame(3);
    dialog.findChild<QPushButton*>("ok")->click();
    // Choosing 3 marks only the later frames, 4 and 5, as deleted.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->deleted, i > 3) << i;
}

TEST_F(EditDialogs, SnapshotDialogAddsPicturesInNumberOrder) {
    DemoKeyFrames demo(2);
    // Stands in for the file dialogs: openPictures returns the preset list, and every other choice
    // returns nothing.
    class Files final : public FileChooser {
    public:
        QString openVideoFile(QWidget*) override { return {}; }
        QString openDataFile(QWidget*) override { return {}; }
        QStringList openPictures(QWidget*) override { return pictures; }
        QString chooseFolder(QWidget*) override { return {}; }
        QStringList pictures;
    } files;
    const std::string folder = root.file("shots");
    std::filesystem::create_directories(folder);
    // Given out of numeric order; sorting by number gives shot1, shot9, shot10, while text order
    // would put shot10 before shot9.
    for (const char* name : {"shot9.jpg", "shot10.jpg", "shot1.jpg"}) {
        std::filesystem::copy_file(demo.list()[0]->picturePath, folder + "/" + name);
        files.pictures.append(QString::fromStdString(folder + "/" + name));
    }
    CSnapshotDlg dialog(demo.animation, &files);
    dialog.findChild<QPushButton*>("addPictures")->click();
    screenshot(dialog, "snapshots");
    ASSERT_EQ(demo.animation.snapshots().size(), 3u);
    EXPECT_TRUE(demo.animation.snapshots()[0]->picturePath.ends_with("shot1.jpg"));
    EXPECT_TRUE(demo.animation.snapshots()[2]->picturePath.ends_with("shot10.jpg"));
    EXPECT_EQ(dialog.selectedIndex(), 0);
}

// Adjust, crop and erase the background through the dialogs, then publish: the published
// pictures show every edit.
TEST_F(EditDialogs, EditedKeyFramesArePublishedAsEdited) {
    DemoKeyFrames demo(6);
    {
        CEditDlg adjust(demo.list(), &messages);
        // Position 125 is brightness 25.
        adjust.slider(AdjustQuantity::brightness)->setValue(100 + 25);
        adjust.findChild<QPushButton*>("adjustAll")->click();
        adjust.findChild<QPushButton*>("ok")->click();
    }
    {
        CCropDlg crop(demo.list(), &messages);
        // The boxes are x, y, width and height: the crop starts at (100, 40) and is 440 x 400, so
        // the picture centre (320, 240) lands at (220, 200).
        crop.setBoxes(100, 40, 440, 400);
        screenshot(crop, "crop");
        crop.findChild<QPushButton*>("ok")->click();
        ASSERT_EQ(crop.result(), QDialog::Accepted);
    }
    {
        CEraseBackgroundDlg erase(demo.list(), rotalux::Settings::instance(), &messages);
        erase.findChild<QRadioButton*>("fillWhite")->click();
        EXPECT_EQ(erase.session().fill(), (Vortiq::RgbColour{255, 255, 255}));
        // Matting runs on every key frame before OK commits the erase.
        erase.autoMattingAll();
        erase.setTool(CEraseBackgroundDlg::adjustContour);
        screenshot(erase, "erase_background");
        erase.findChild<QPushButton*>("ok")->click();
        ASSERT_EQ(erase.result(), QDialog::Accepted);
    }
    ASSERT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join("\n").toStdString();

    rotalux::Settings& settings = rotalux::Settings::instance();
    // Publishing at the crop's own size means no scaling, so crop coordinates match published
    // pixels.
    settings.setInt("Pictures", "ImageWidth", 440);
    settings.setInt("Pictures", "ImageHeight", 400);
    const std::string out = root.file("published");
    std::string error;
    ASSERT_TRUE(Vortiq::exportPictures(settings, demo.animation, out, &error)) << error;
    for (size_t i = 0; i < demo.list().size(); ++i) {
        rotalux::RgbImage published, original;
        ASSERT_TRUE(rotalux::codecs::loadPicture(out + "/pictures/" + std::to_string(i) + ".jpg", published));
        ASSERT_TRUE(rotalux::codecs::loadPicture(demo.list()[i]->picturePath, original));
        ASSERT_EQ(published.width, 440);
        ASSERT_EQ(published.height, 400);
        // A corner of the crop is backdrop: erased to white.
        const rotalux::Rgb8 corner = published.row(3)[3];
        // JPEG noise allows anything from 245 up rather than exact white.
        EXPECT_GE(std::min({corner.red, corner.green, corner.blue}), 245) << i;
        // The mug's middle is the original moved by the crop and brightened.
        const rotalux::Rgb8 mug = published.row(200)[220];
        const rotalux::Rgb8 before = original.row(240)[320];
        // The brightness of 25 must raise the channel sum by more than 30 over the original
        // centre.
        EXPECT_GT(int(mug.red) + mug.green + mug.blue, int(before.red) + before.green + before.blue + 30) << i;
    }
}

}  // namespace
