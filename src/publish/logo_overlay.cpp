/*
 * Holds the "Logo" settings and the overlay state shared by the dialog and the output stamper.
 * LoadLogoSettings reads the section, loads the logo and places both the logo and the text from
 * their stored centres; for a web address it downloads into the cache file only when asked.
 * StampFrame then blends both into each picture. Positions are top-left corners in output pixels,
 * clamped into the output. logoSettingsRead_ and textSettingsRead_ decide whether PlaceLogo and
 * MeasureText recompute positions from stored centres or keep the current ones. The text box is an
 * estimate from ANSI bytes and font size. prepareText renders an output-sized coverage mask and
 * reruns whenever the text, its size, its position or the output size changes.
 */
#include "publish/logo_overlay.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "publish/logo_fetch.h"
#include "publish/text_coverage.h"
#include "storage/image_library_reader.h"

namespace Vortiq {

using rotalux::ByteImage;
using rotalux::Rgb8;
using rotalux::RgbImage;

namespace {

constexpr std::string_view kSection = "Logo";

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char is cast to unsigned char before tolower, which keeps bytes above 127
               // valid arguments.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && sameLetters(text.substr(text.size() - suffix.size()), suffix);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameLetters(text.substr(0, prefix.size()), prefix);
}

std::string trimmed(std::string text) {
    // Whitespace as isspace sees it, at both ends.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    // Errors through ec count as not a regular file.
    return std::filesystem::is_regular_file(path, ec);
}

// The project's codecs know JPEG and PNG by their first bytes; anything else (a GIF logo)
// goes through the image library.
bool decodeLogo(const std::string& path, RgbImage& picture) {
    const rotalux::codecs::LoadResult loaded = rotalux::codecs::loadPicture(path, picture);
    if (loaded.ok()) return true;
    // Only a file the codecs do not recognise falls back to the image library; any other codec
    // failure fails the load.
    if (loaded.error != rotalux::codecs::LoadError::notAPicture) return false;
    std::string error;
    return readWithImageLibrary(path, picture, &error);
}

// Integer form of trunc(a x top + (1 - a) x bottom) with a = alpha / 100: exact, so a
// fully opaque item reproduces itself and alpha 0 leaves the picture untouched.
inline uint8_t blend(int32_t alpha, int32_t top, int32_t bottom) {
    // For example, alpha 60 with top 200 and bottom 100 gives (12000 + 4000) / 100 = 160.
    return static_cast<uint8_t>((alpha * top + (100 - alpha) * bottom) / 100);
}

int32_t clampAlpha(int32_t alpha) { return std::clamp(alpha, 0, 100); }

}  // namespace

LogoSettings LogoSettings::read(const rotalux::Settings& settings) {
    LogoSettings s;
    s.address = settings.getString(kSection, "Address");
    s.imageCenterXPercent = settings.getInt(kSection, "ImageCenterXPercent", 0);
    s.imageCenterYPercent = settings.getInt(kSection, "ImageCenterYPercent", 0);
    s.imageAlpha = settings.getInt(kSection, "ImageAlpha", 100);
    s.text = settings.getString(kSection, "Text");
    s.textCenterXPercent = settings.getInt(kSection, "TextCenterXPercent", 0);
    s.textCenterYPercent = settings.getInt(kSection, "TextCenterYPercent", 0);
    s.fontSize = settings.getInt(kSection, "FontSize", kDefaultFontSize);
    s.textColor = static_cast<uint32_t>(settings.getInt(kSection, "TextColor", 0));
    s.textAlpha = settings.getInt(kSection, "TextAlpha", 100);
    s.fontFamily = settings.getString(kSection, "FontFamily");
    // Both a missing and an empty "FontFamily" give the default family.
    if (s.fontFamily.empty()) s.fontFamily = kDefaultFontFamily;
    s.music = settings.getString(kSection, "Music");
    return s;
}

void LogoSettings::write(rotalux::Settings& settings) const {
    settings.setString(kSection, "Address", address);
    settings.setInt(kSection, "ImageCenterXPercent", imageCenterXPercent);
    settings.setInt(kSection, "ImageCenterYPercent", imageCenterYPercent);
    settings.setInt(kSection, "ImageAlpha", imageAlpha);
    settings.setString(kSection, "Text", text);
    settings.setInt(kSection, "TextCenterXPercent", textCenterXPercent);
    settings.setInt(kSection, "TextCenterYPercent", textCenterYPercent);
    settings.setInt(kSection, "FontSize", fontSize);
    settings.setInt(kSection, "TextColor", static_cast<int>(textColor));
    settings.setInt(kSection, "TextAlpha", textAlpha);
    settings.setString(kSection, "Music", music);
}

bool isRemoteLogoAddress(std::string_view address) {
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

bool hasLogoPictureExtension(std::string_view path) {
    return endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".png") || endsWithNoCase(path, ".gif") ||
           endsWithNoCase(path, ".jpeg");
}

int32_t ansiByteCount(std::string_view utf8Text) {
    int32_t bytes = 0;
    // Counts code points, so "Ab中" gives 1 + 1 + 2 = 4.
    for (char32_t c : decodeUtf8(utf8Text)) bytes += c < 0x80 ? 1 : 2;
    return bytes;
}

int32_t clampPosition(int32_t position, int32_t itemExtent, int32_t outputExtent) {
    // An item wider than the output gets an upper bound of 0 and is always placed at 0.
    return std::clamp(position, 0, std::max(0, outputExtent - itemExtent));
}

int32_t positionFromCentre(int32_t outputExtent, int32_t centre, int32_t itemExtent) {
    // For example, output 640, centre 50000 and extent 100 give 320 - 50 + 0.5 = 270.5, truncated
    // to 270.
    const double position = static_cast<double>(outputExtent) * centre / kCentreScale - itemExtent * 0.5 + 0.5;
    const double bounded = std::clamp(position, -1e9, 1e9);  // a wild stored value must not overflow
    return clampPosition(static_cast<int32_t>(bounded), itemExtent, outputExtent);
}

int32_t centreFromPosition(int32_t position, int32_t itemExtent, int32_t outputExtent) {
    // A zero or negative output extent gives centre 0 rather than dividing by it.
    if (outputExtent <= 0) return 0;
    return static_cast<int32_t>((position + itemExtent * 0.5) / outputExtent * kCentreScale);
}

Rgb8 colourFromWindowsValue(uint32_t value) {
    // The low byte is red, the next green, the third blue.
    return Rgb8{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
                static_cast<uint8_t>((value >> 16) & 0xFF)};
}

LogoOverlay::LogoOverlay(rotalux::Settings& settings, DownloadOptions download)
    : settings_(settings), download_(download) {}

void LogoOverlay::LoadLogoSettings(int32_t outputHeight, int32_t outputWidth, bool fetchRemote) {
    stored_ = LogoSettings::read(settings_);
    width_ = outputWidth;
    height_ = outputHeight;
    // Both flags are reset so that PlaceLogo and MeasureText below take the stored centres.
    logoSettingsRead_ = textSettingsRead_ = false;

    logoLoaded_ = false;
    logoProblem_.clear();
    const std::string address = trimmed(stored_.address);
    const bool remote = isRemoteLogoAddress(address);
    if (!address.empty() && (fetchRemote || !remote)) {
        // PlaceLogo runs only when the picture decoded and logoPath_, the cache file for a web
        // address, is a regular file.
        if (LoadLogo(address) && fileExists(logoPath_)) PlaceLogo(width_, height_);
        if (!logoLoaded_) {
            // An output without the logo it was asked for must not pass for a complete one.
            DownloadResult why = lastDownload_;
            // A local failure has no download result, so it gets its own reason; a download that
            // succeeded but gave no logo is given one too.
            if (!remote) why = {DownloadError::none, 0, "cannot read the picture"};
            else if (why.ok()) why.message = "no picture";
            logoProblem_ = logoDownloadFailureText(address, why);
        }
    }
    // Outside 0..100 the blend would leave the byte range and wrap around.
    logoAlpha_ = clampAlpha(stored_.imageAlpha);

    text_ = stored_.text;
    fontFamily_ = stored_.fontFamily;
    fontSize_ = stored_.fontSize;
    textColour_ = colourFromWindowsValue(stored_.textColor);
    textAlpha_ = clampAlpha(stored_.textAlpha);
    // The text is placed from its stored centre and rendered here, since textSettingsRead_ is
    // still false.
    MeasureText();
}

bool LogoOverlay::LoadLogo(const std::string& address) {
    logoPath_ = address;
    logo_ = RgbImage();
    // Reset so a local load leaves no stale download result for logoProblem_.
    lastDownload_ = DownloadResult{};
    if (isRemoteLogoAddress(address)) {
        const std::string& cache = settings_.logoCacheFile();
        std::error_code ec;
        // The old cache file goes first, so a failed download leaves no file that a later decode
        // could pick up.
        std::filesystem::remove(cache, ec);
        rotalux::Settings::ensureDirectory(std::filesystem::path(cache).parent_path().string());
        lastDownload_ = downloadToFile(address, cache, download_);
        if (!lastDownload_.ok()) return false;
        // From here the logo is decoded from the cache file rather than from the address.
        logoPath_ = cache;
    } else if (!fileExists(address) || !hasLogoPictureExtension(address)) {
        return false;
    }
    return decodeLogo(logoPath_, logo_);
}

bool LogoOverlay::PlaceLogo(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    logoLoaded_ = false;
    // The picture is decoded again only when logo_ is empty, for instance after LoadLogo failed
    // midway.
    if (logo_.empty() && !decodeLogo(logoPath_, logo_)) return false;
    if (!logoSettingsRead_) {
        lx_ = positionFromCentre(width, stored_.imageCenterXPercent, logo_.width);
        ly_ = positionFromCentre(height, stored_.imageCenterYPercent, logo_.height);
    }
    // Both branches end clamped, so a logo larger than the output sits at 0.
    lx_ = clampPosition(lx_, logo_.width, width);
    ly_ = clampPosition(ly_, logo_.height, height);
    logoLoaded_ = true;
    return true;
}

void LogoOverlay::MeasureText() {
    // fontSize_ is -1 until settings are read or a size is set, and measuring is skipped until
    // then.
    if (fontSize_ == -1) return;
    // For example, "Ab中" at size 24 is 4 x 24 / 2 = 48 wide and 24 high.
    tw_ = ansiByteCount(text_) * fontSize_ / 2;
    th_ = tw_ != 0 ? fontSize_ : 0;
    if (!textSettingsRead_) {
        tx_ = positionFromCentre(width_, stored_.textCenterXPercent, tw_);
        ty_ = positionFromCentre(height_, stored_.textCenterYPercent, th_);
    }
    tx_ = clampPosition(tx_, tw_, width_);
    ty_ = clampPosition(ty_, th_, height_);
    prepareText();
}

void LogoOverlay::prepareText() {
    textCoverage_ = ByteImage();
    textError_.clear();
    // In these cases the mask stays empty with no error, and StampFrame draws no text.
    if (text_.empty() || fontSize_ <= 0 || width_ <= 0 || height_ <= 0) return;
    face_ = resolveFontFace(fontFamily_, text_);
    if (!face_.found()) {
        textError_ = "no font found for " + fontFamily_;
        return;
    }
    // The y handed over lies 7/8 down the text box; for example, ty 100 and height 24 give 121.
    const TextPlacement placement{width_, height_, tx_, ty_ + th_ * 7 / 8, fontSize_};
    renderTextCoverage(text_, face_, placement, textCoverage_, &textError_);
}

void LogoOverlay::StampFrame(RgbImage& picture) const {
    if (logoLoaded_ && !logo_.empty()) {
        // The loops stop at the picture's edges, and start at 0 when a corner is negative.
        const int32_t right = std::min(picture.width, lx_ + logo_.width);
        const int32_t bottom = std::min(picture.height, ly_ + logo_.height);
        for (int32_t y = std::max(0, ly_); y < bottom; ++y) {
            // Picture row y maps to logo row y - ly_.
            const Rgb8* source = logo_.row(y - ly_);
            Rgb8* target = picture.row(y);
            for (int32_t x = std::max(0, lx_); x < right; ++x) {
                const Rgb8& s = source[x - lx_];
                Rgb8& t = target[x];
                t = Rgb8{blend(logoAlpha_, s.red, t.red), blend(logoAlpha_, s.green, t.green),
                         blend(logoAlpha_, s.blue, t.blue)};
            }
        }
    }
    if (textCoverage_.empty()) return;
    // The glyphs are first drawn over a copy (anti-aliased edges mix with the picture),
    // then the copy is blended over the picture with the text opacity.
    const int32_t width = std::min(picture.width, textCoverage_.width);
    const int32_t height = std::min(picture.height, textCoverage_.height);
    const auto drawn = [](int32_t cover, int32_t ink, int32_t under) {
        // Mixes ink and picture by coverage / 255 and rounds; coverage 255 gives the ink exactly.
        return (cover * ink + (255 - cover) * under + 127) / 255;
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* cover = textCoverage_.row(y);
        Rgb8* target = picture.row(y);
        for (int32_t x = 0; x < width; ++x) {
            // Pixels with no coverage are skipped, which leaves them exactly as they were.
            if (cover[x] == 0) continue;
            Rgb8& t = target[x];
            t = Rgb8{blend(textAlpha_, drawn(cover[x], textColour_.red, t.red), t.red),
                     blend(textAlpha_, drawn(cover[x], textColour_.green, t.green), t.green),
                     blend(textAlpha_, drawn(cover[x], textColour_.blue, t.blue), t.blue)};
        }
    }
}

void LogoOverlay::setOutputSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    // Only a loaded logo is re-placed. MeasureText always runs, because the mask is as large as
    // the output.
    if (logoLoaded_) PlaceLogo(width, height);
    MeasureText();
}

void LogoOverlay::moveLogo(int32_t x, int32_t y) {
    // Clamped against the current output size and the logo's size; with no logo the extent is 0.
    lx_ = clampPosition(x, logo_.width, width_);
    ly_ = clampPosition(y, logo_.height, height_);
}

void LogoOverlay::moveText(int32_t x, int32_t y) {
    tx_ = clampPosition(x, tw_, width_);
    ty_ = clampPosition(y, th_, height_);
    // The mask holds the glyphs at their position, so moving the text renders them again.
    prepareText();
}

void LogoOverlay::setText(std::string utf8Text) {
    text_ = std::move(utf8Text);
    MeasureText();
}

void LogoOverlay::setFontSize(int32_t size) {
    fontSize_ = size;
    MeasureText();
}

// Colour and alpha take effect at the next StampFrame without re-rendering, since the mask holds
// coverage only.
void LogoOverlay::setTextColour(uint32_t windowsValue) { textColour_ = colourFromWindowsValue(windowsValue); }
void LogoOverlay::setLogoAlpha(int32_t alpha) { logoAlpha_ = clampAlpha(alpha); }
void LogoOverlay::setTextAlpha(int32_t alpha) { textAlpha_ = clampAlpha(alpha); }

void LogoOverlay::clearLogo() {
    logoLoaded_ = false;
    logoPath_.clear();
    logo_ = RgbImage();
    // The position goes back to the corner, which loadLocal and remoteLogoArrived undo by
    // restoring the saved corner.
    lx_ = ly_ = 0;
}

}  // namespace Vortiq
