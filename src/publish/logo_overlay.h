#pragma once
// The logo picture and the line of logo text that outputs carry on every picture: their
// "Logo" settings, loading the logo (local file or web address), placing both on a
// picture of the output size, and blending them in. The logo dialog is a view over this
// class; the GIF output uses it as the stamper (LoadLogoSettings, then StampFrame).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/frame_image.h"
#include "publish/font_resolver.h"
#include "publish/logo_download.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

inline constexpr int32_t kCentreScale = 100000;  // centre values are fractions x 100000
inline constexpr int32_t kDefaultFontSize = 24;
inline constexpr std::string_view kDefaultFontFamily = "SimHei";

// The "Logo" section as read at its point of use.
struct LogoSettings {
    std::string address;
    int32_t imageCenterXPercent = 0;
    int32_t imageCenterYPercent = 0;
    int32_t imageAlpha = 100;
    std::string text;
    int32_t textCenterXPercent = 0;
    int32_t textCenterYPercent = 0;
    int32_t fontSize = kDefaultFontSize;
    uint32_t textColor = 0;  // 0x00BBGGRR
    int32_t textAlpha = 100;
    std::string fontFamily{kDefaultFontFamily};  // also when the stored value is empty
    std::string music;

    static LogoSettings read(const rotalux::Settings& settings);
    // Writes every key but "FontFamily", which only a hand-edited file changes.
    void write(rotalux::Settings& settings) const;
};

// "http://" or "https://" at the start, in any letter case.
bool isRemoteLogoAddress(std::string_view address);
// Ends in ".jpg", ".png", ".gif" or ".jpeg", in any letter case.
bool hasLogoPictureExtension(std::string_view path);
// The text's width in bytes of the Chinese ANSI code page: one per ASCII character, two
// per other character. The size estimate of the text is built on it.
int32_t ansiByteCount(std::string_view utf8Text);

// Top-left position of an item of the given extent whose centre is stored as a fraction
// x 100000 of the output extent: trunc(output x centre / 100000 - extent / 2 + 0.5),
// clamped to 0..max(0, output - extent).
int32_t positionFromCentre(int32_t outputExtent, int32_t centre, int32_t itemExtent);
// The stored centre of an item at a position: trunc((position + extent / 2) / output x 100000).
int32_t centreFromPosition(int32_t position, int32_t itemExtent, int32_t outputExtent);
int32_t clampPosition(int32_t position, int32_t itemExtent, int32_t outputExtent);
// 0x00BBGGRR to bytes.
rotalux::Rgb8 colourFromWindowsValue(uint32_t value);

class LogoOverlay {
public:
    explicit LogoOverlay(rotalux::Settings& settings, DownloadOptions download = {});

    // Stamper: reads the "Logo" section for an output of width x height. The logo is
    // present when the address is set and the picture loads; the text when it is not
    // empty and its font can draw it. Both are placed from their stored centres.
    // Without fetchRemote a web address is not downloaded and the logo stays not loaded
    // (the dialog fetches it on a worker thread and hands the file to LoadLogo later).
    void LoadLogoSettings(int32_t outputHeight, int32_t outputWidth, bool fetchRemote = true);
    // Blends the logo and the text into a picture of the output size (other sizes are
    // stamped clipped, at the same positions).
    void StampFrame(rotalux::RgbImage& picture) const;

    // Remembers the address as the logo's path. A web address is downloaded into the logo
    // cache file (the previous cache file is removed first, so a failed download leaves
    // none); a local file must exist and carry a picture extension. True when the picture
    // then decodes; the logo is not yet placed.
    bool LoadLogo(const std::string& address);
    // Takes the decoded logo's size. Before the settings were read, the position comes
    // from the stored centre values; afterwards the current position stays. Clamped into
    // the output either way. False (logo not loaded) when no logo picture is decoded.
    bool PlaceLogo(int32_t width, int32_t height);
    // Estimates the text box: width = ANSI bytes x font size / 2, height = font size
    // (0 without text); places it as PlaceLogo does and prepares its glyphs.
    void MeasureText();

    // For the dialog: marks that the positions are now the user's (PlaceLogo and
    // MeasureText keep them), moves the items (clamped) and changes the text.
    void markSettingsRead() { logoSettingsRead_ = textSettingsRead_ = true; }
    void markLogoSettingsRead() { logoSettingsRead_ = true; }
    void markTextSettingsRead() { textSettingsRead_ = true; }
    void setOutputSize(int32_t width, int32_t height);
    void moveLogo(int32_t x, int32_t y);
    void moveText(int32_t x, int32_t y);
    void setText(std::string utf8Text);
    void setFontSize(int32_t size);
    void setTextColour(uint32_t windowsValue);
    void setLogoAlpha(int32_t alpha);
    void setTextAlpha(int32_t alpha);
    void clearLogo();

    const LogoSettings& stored() const { return stored_; }
    bool logoLoaded() const { return logoLoaded_; }
    bool textPresent() const { return !text_.empty(); }
    const std::string& text() const { return text_; }
    int32_t fontSize() const { return fontSize_; }
    uint32_t textColourValue() const {
        return textColour_.red | (uint32_t{textColour_.green} << 8) | (uint32_t{textColour_.blue} << 16);
    }
    int32_t logoAlpha() const { return logoAlpha_; }
    int32_t textAlpha() const { return textAlpha_; }
    int32_t outputWidth() const { return width_; }
    int32_t outputHeight() const { return height_; }
    const std::string& logoLocalPath() const { return logoPath_; }
    // After LoadLogoSettings: why the logo that the settings name is not loaded (the
    // address and the reason, in the logo dialog's words), "" when it loaded or none is named.
    const std::string& logoProblem() const { return logoProblem_; }
    int32_t logoX() const { return lx_; }
    int32_t logoY() const { return ly_; }
    int32_t logoWidth() const { return logo_.width; }
    int32_t logoHeight() const { return logo_.height; }
    int32_t textX() const { return tx_; }
    int32_t textY() const { return ty_; }
    int32_t textWidth() const { return tw_; }
    int32_t textHeight() const { return th_; }
    // The face the text is drawn with; coversText false means some glyphs are missing.
    const FontFace& textFace() const { return face_; }
    // Why the last text preparation failed, empty when it did not.
    const std::string& textError() const { return textError_; }

private:
    void prepareText();

    rotalux::Settings& settings_;
    DownloadOptions download_;
    LogoSettings stored_;
    int32_t width_ = 0;
    int32_t height_ = 0;

    std::string logoPath_;
    rotalux::RgbImage logo_;
    bool logoLoaded_ = false;
    bool logoSettingsRead_ = false;
    DownloadResult lastDownload_;
    std::string logoProblem_;
    int32_t lx_ = -1, ly_ = -1;
    int32_t logoAlpha_ = 100;

    std::string text_;
    std::string fontFamily_{kDefaultFontFamily};
    int32_t fontSize_ = -1;
    rotalux::Rgb8 textColour_{0, 0, 0};
    int32_t textAlpha_ = 100;
    bool textSettingsRead_ = false;
    int32_t tx_ = -1, ty_ = -1, tw_ = 0, th_ = 0;
    FontFace face_;
    rotalux::ByteImage textCoverage_;  // output-sized; empty when no text is drawn
    std::string textError_;
};

}  // namespace Vortiq
