// The logo dialog's logic without widgets: values read on opening and written on OK,
// dragging with clamping, and the hand-over of a downloaded logo.

#include <gtest/gtest.h>

#include <filesystem>

#include "publish/logo_editor.h"
#include "publish_ui_fixture.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace Vortiq;
using Vortiq::test::LogoFixture;

class LogoEditorTest : public ::testing::Test, protected LogoFixture {
protected:
    // Builds an editor on the fixture's settings and key frames and opens it, which reads the
    // stored values, before returning it by value.
    LogoEditor openEditor() {
        LogoEditor editor(settings, keyFrames, kWidth, kHeight);
        editor.open();
        return editor;
    }
};

TEST_F(LogoEditorTest, StoredValuesSurviveOpeningAndOk) {
    LogoSettings stored;
    stored.address = logoPath;
    stored.imageCenterXPercent = 50000;  // 100 wide at 480: left edge 190
    stored.imageCenterYPercent = 25000;
    stored.imageAlpha = 70;
    stored.text = "AB中文";  // 6 ANSI bytes x 24 / 2 = 72 wide
    stored.textCenterXPercent = 30000;
    stored.textCenterYPercent = 80000;
    stored.fontSize = 24;
    stored.textColor = 0x0000FF00;
    stored.textAlpha = 40;
    stored.music = "/music/theme.mp3";
    stored.write(settings);

    LogoEditor editor = openEditor();
    EXPECT_TRUE(editor.overlay().logoLoaded());
    EXPECT_EQ(editor.overlay().logoX(), 190);
    EXPECT_EQ(editor.overlay().textWidth(), 72);
    // save() writes the editor's values back into the Logo settings.
    editor.save();

    const LogoSettings back = LogoSettings::read(settings);
    EXPECT_EQ(back.address, stored.address);
    EXPECT_EQ(back.imageCenterXPercent, 50000);
    EXPECT_EQ(back.imageCenterYPercent, 25000);
    EXPECT_EQ(back.imageAlpha, 70);
    EXPECT_EQ(back.text, stored.text);
    // Positions are whole output pixels: the centre comes back within one pixel.
    EXPECT_NEAR(back.textCenterXPercent, 30000, 100000 / kWidth);
    // The tolerance is one pixel of the height in the same hundred-thousandth units.
    EXPECT_NEAR(back.textCenterYPercent, 80000, 100000 / kHeight);
    EXPECT_EQ(back.textColor, 0x0000FF00u);
    EXPECT_EQ(back.textAlpha, 40);
    EXPECT_EQ(back.music, stored.music);
}

TEST_F(LogoEditorTest, EmptyFieldsWriteTheirDefaults) {
    LogoSettings stored;
    stored.address = logoPath;
    stored.imageAlpha = 30;
    stored.text = "Shop";
    stored.fontSize = 36;
    stored.textColor = 0x123456;
    stored.textAlpha = 10;
    stored.write(settings);

    LogoEditor editor = openEditor();
    // Clearing the logo and the text leaves nothing to confirm, and valuesToWrite falls back to
    // defaults.
    editor.clearLogo();
    editor.setText("");
    EXPECT_FALSE(editor.needsLogoConfirmation());
    const LogoSettings values = editor.valuesToWrite();
    EXPECT_EQ(values.address, "");
    EXPECT_EQ(values.imageAlpha, 100);
    EXPECT_EQ(values.imageCenterXPercent, 0);
    // Font size 24, black text and full opacity are the values written for the cleared fields.
    EXPECT_EQ(values.fontSize, 24);
    EXPECT_EQ(values.textColor, 0u);
    EXPECT_EQ(values.textAlpha, 100);
}

TEST_F(LogoEditorTest, DraggingMovesTheItemUnderThePointerAndStopsAtTheEdges) {
    settings.setString("Logo", "Address", logoPath);
    settings.setInt("Logo", "ImageCenterXPercent", 50000);
    settings.setInt("Logo", "ImageCenterYPercent", 50000);
    LogoEditor editor = openEditor();
    editor.setZoom(0.5, 0.5);  // the preview at half size
    const int32_t x = editor.overlay().logoX(), y = editor.overlay().logoY();

    // Preview points are output points halved, so this press lands 10 output pixels inside the
    // logo's corner.
    editor.press({(x + 10) / 2, (y + 10) / 2});
    EXPECT_TRUE(editor.logoHovered());
    // Moving 20 preview pixels right and 5 down moves the logo 40 and 10 output pixels.
    editor.drag({(x + 10) / 2 + 20, (y + 10) / 2 + 5});
    EXPECT_EQ(editor.overlay().logoX(), x + 40);
    EXPECT_EQ(editor.overlay().logoY(), y + 10);
    // A release far outside clamps the 100 × 40 logo to the last place it fits: kWidth - 100 and
    // kHeight - 40.
    editor.release({1000, 1000});
    EXPECT_EQ(editor.overlay().logoX(), kWidth - 100);
    EXPECT_EQ(editor.overlay().logoY(), kHeight - 40);
    EXPECT_FALSE(editor.dragging());

    // A press beside both items drags nothing.
    editor.press({1, 1});
    editor.drag({50, 50});
    EXPECT_EQ(editor.overlay().logoX(), kWidth - 100);
}

TEST_F(LogoEditorTest, TheTextIsOverTheLogoWhereTheyOverlap) {
    settings.setString("Logo", "Address", logoPath);
    settings.setInt("Logo", "ImageCenterXPercent", 50000);
    settings.setInt("Logo", "ImageCenterYPercent", 50000);
    settings.setString("Logo", "Text", "ABCD");
    settings.setInt("Logo", "TextCenterXPercent", 50000);
    settings.setInt("Logo", "TextCenterYPercent", 50000);
    LogoEditor editor = openEditor();
    // Both items share the centre; hover reports something under the point and picks the text.
    EXPECT_TRUE(editor.hover({kWidth / 2, kHeight / 2}));
    EXPECT_TRUE(editor.textHovered());
    EXPECT_FALSE(editor.logoHovered());
}

TEST_F(LogoEditorTest, ADownloadedLogoIsTakenOnlyForTheAddressStillInTheBox) {
    // An upper-case scheme still counts as a web address, so it is left for the dialog to fetch.
    settings.setString("Logo", "Address", "HTTPS://example.invalid/logo.png");
    settings.setInt("Logo", "ImageCenterXPercent", 50000);
    LogoEditor editor = openEditor();
    // Not fetched on opening: the dialog downloads it on a worker.
    EXPECT_EQ(editor.pendingRemoteAddress(), "HTTPS://example.invalid/logo.png");
    EXPECT_FALSE(editor.overlay().logoLoaded());
    EXPECT_TRUE(editor.needsLogoConfirmation());

    // A late answer for an address the user has since replaced is dropped with its file.
    const std::string late = editor.downloadFileFor(1);
    std::filesystem::copy_file(logoPath, late);
    // Switching to another web address returns false, since nothing loads until that address is
    // fetched.
    EXPECT_FALSE(editor.setAddress("http://example.invalid/other.png"));
    // An answer for the replaced address is refused, and its file is deleted.
    EXPECT_FALSE(editor.remoteLogoArrived("HTTPS://example.invalid/logo.png", late));
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_FALSE(editor.overlay().logoLoaded());

    const std::string current = editor.downloadFileFor(2);
    std::filesystem::copy_file(logoPath, current);
    // The answer for the current address loads and is copied to the logo cache file.
    EXPECT_TRUE(editor.remoteLogoArrived("http://example.invalid/other.png", current));
    EXPECT_TRUE(editor.overlay().logoLoaded());
    EXPECT_TRUE(std::filesystem::exists(settings.logoCacheFile()));
    // Typed after opening: the logo keeps the user's position (the corner), not the stored centre.
    EXPECT_EQ(editor.overlay().logoX(), 0);
}

TEST_F(LogoEditorTest, AStoredWebLogoArrivingLateIsPlacedFromItsStoredCentre) {
    settings.setString("Logo", "Address", "http://example.invalid/logo.png");
    settings.setInt("Logo", "ImageCenterXPercent", 50000);
    settings.setInt("Logo", "ImageCenterYPercent", 50000);
    LogoEditor editor = openEditor();
    const std::string file = editor.downloadFileFor(1);
    std::filesystem::copy_file(logoPath, file);
    // A stored address arriving after opening is placed from the stored centre: 240 - 50 = 190
    // across and 180 - 20 = 160 down for the 100 × 40 logo.
    EXPECT_TRUE(editor.remoteLogoArrived("http://example.invalid/logo.png", file));
    EXPECT_EQ(editor.overlay().logoX(), 190);
    EXPECT_EQ(editor.overlay().logoY(), 160);
}

TEST_F(LogoEditorTest, PreviewIsThePictureWithTheOverlayStamped) {
    settings.setString("Logo", "Address", logoPath);
    settings.setInt("Logo", "ImageAlpha", 100);
    LogoEditor editor = openEditor();
    ASSERT_FALSE(editor.picture().empty());
    EXPECT_EQ(editor.picture().width, kWidth);
    rotalux::RgbImage expected = editor.composite();
    EXPECT_EQ(expected.at(5, 5).red, 255);  // the logo sits at the corner
    EXPECT_NE(editor.picture().at(5, 5).red, 255);
    // Index 2 can be selected and 3 cannot; the refused index leaves the selection at 2.
    EXPECT_TRUE(editor.selectKeyFrame(2));
    EXPECT_FALSE(editor.selectKeyFrame(3));
    EXPECT_EQ(editor.selectedIndex(), 2);
}

}  // namespace
