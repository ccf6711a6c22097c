/*
 * Keeps the logo dialog's working state on top of a LogoOverlay and turns it back into settings on
 * OK. open() reads the stored settings without downloading. setAddress() loads a local logo at
 * once, or hands a web address to the caller and takes the result back through
 * remoteLogoArrived(). The placeFromStoredCentre_ flag makes only a web logo named by the stored
 * settings take its stored centre; any address typed later keeps the current position. Key frames
 * are loaded at output size, and composite() stamps the overlay onto a copy of the picture.
 * Pointer events arrive in preview pixels and are divided by the zoom factors into output pixels.
 */
#include "publish/logo_editor.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "storage/picture_resampler.h"

namespace Vortiq {

namespace {

// Same string table id as in logo_fetch.cpp, which keeps only the first line of that text.
constexpr int kLogoNotLoadedQuestion = 225;

// Strips spaces, tabs, CR and LF from both ends, so "  a.png\r\n" becomes "a.png"; an all-blank
// text gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // The length is last - first + 1, so a single kept character gives length 1.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

LogoEditor::LogoEditor(rotalux::Settings& settings, std::vector<KeyFrame*> keyFrames, int32_t width, int32_t height)
    : settings_(settings), keyFrames_(std::move(keyFrames)), width_(width), height_(height), overlay_(settings) {}

void LogoEditor::open() {
    // Height comes first, matching LoadLogoSettings(outputHeight, outputWidth). Without fetching,
    // a stored web address leaves the logo unloaded, while a local one is loaded and placed from
    // its stored centre.
    overlay_.LoadLogoSettings(height_, width_, /*fetchRemote=*/false);
    const LogoSettings& stored = overlay_.stored();
    address_ = trimmed(stored.address);
    music = stored.music;
    // MeasureText inside LoadLogoSettings already placed the text from its stored centre; from
    // here on, later measuring keeps the current text position.
    overlay_.markTextSettingsRead();
    if (isRemoteLogoAddress(address_)) {
        // Placed from the stored centre when the download arrives.
        pendingRemote_ = address_;
        placeFromStoredCentre_ = true;
    } else {
        // A local logo is already placed, or failed to load, so every later PlaceLogo keeps the
        // position it has now.
        overlay_.markLogoSettingsRead();
    }
    // With no key frames this returns false and selected_ stays -1.
    selectKeyFrame(0);
}

bool LogoEditor::setAddress(const std::string& text) {
    // From now on the logo keeps the user's position, whatever address comes.
    if (placeFromStoredCentre_) {
        placeFromStoredCentre_ = false;
        overlay_.markLogoSettingsRead();
    }
    address_ = trimmed(text);
    // A download still running for an earlier address becomes stale here: remoteLogoArrived no
    // longer matches it and removes its file.
    pendingRemote_.clear();
    if (address_.empty()) {
        // clearLogo also resets the logo position to 0,0.
        overlay_.clearLogo();
        return true;
    }
    if (isRemoteLogoAddress(address_)) {
        overlay_.clearLogo();
        std::error_code ec;
        // Removing the cache file keeps the previous address's picture from being read as this
        // one; a failed removal is ignored through ec.
        std::filesystem::remove(settings_.logoCacheFile(), ec);
        pendingRemote_ = address_;
        return false;
    }
    // A local file that does not exist or lacks a picture extension makes LoadLogo fail.
    loadLocal(address_);
    return true;
}

void LogoEditor::loadLocal(const std::string& path) {
    // clearLogo() moved the logo to the corner; a new picture keeps the current position.
    const int32_t x = overlay_.logoX(), y = overlay_.logoY();
    if (overlay_.LoadLogo(path) && overlay_.PlaceLogo(width_, height_)) overlay_.moveLogo(x, y);
}

bool LogoEditor::remoteLogoArrived(const std::string& address, const std::string& file) {
    std::error_code ec;
    // The address box has moved on since this download started, so its file is dropped and the
    // answer reflects the logo as it stands.
    if (address != pendingRemote_) {
        if (!file.empty()) std::filesystem::remove(file, ec);
        return overlay_.logoLoaded();
    }
    // Clearing first makes a second arrival for the same address count as stale.
    pendingRemote_.clear();
    if (file.empty()) return false;
    const std::string& cache = settings_.logoCacheFile();
    // The download becomes the cache file. If the rename fails, the download file is removed and
    // no logo is loaded.
    std::filesystem::rename(file, cache, ec);
    if (ec) {
        std::filesystem::remove(file, ec);
        return false;
    }
    if (!overlay_.LoadLogo(cache)) return false;
    // This is the first arrival after open() for the stored web address. It takes its stored
    // centre, and from then on positions are kept.
    if (placeFromStoredCentre_) {
        placeFromStoredCentre_ = false;
        const bool placed = overlay_.PlaceLogo(width_, height_);
        overlay_.markLogoSettingsRead();
        return placed;
    }
    // Any other arrival keeps the current corner, as loadLocal does.
    const int32_t x = overlay_.logoX(), y = overlay_.logoY();
    if (!overlay_.PlaceLogo(width_, height_)) return false;
    overlay_.moveLogo(x, y);
    return true;
}

std::string LogoEditor::downloadFileFor(uint64_t request) const {
    // For example, request 7 gives the cache file's path followed by ".download7".
    return settings_.logoCacheFile() + ".download" + std::to_string(request);
}

void LogoEditor::clearLogo() {
    // An empty address drops the logo and any pending download. The hover flag is reset because
    // there is no logo left to hover.
    setAddress({});
    logoHovered_ = false;
}

bool LogoEditor::selectKeyFrame(int32_t index) {
    // An index out of range leaves both the selection and the picture as they were.
    if (index < 0 || static_cast<size_t>(index) >= keyFrames_.size()) return false;
    selected_ = index;
    // The picture is emptied before loading, so any failure below leaves no picture and
    // composite() returns an empty image.
    picture_ = rotalux::RgbImage();
    const KeyFrame* frame = keyFrames_[static_cast<size_t>(index)];
    rotalux::RgbImage full;
    if (frame == nullptr || !rotalux::codecs::loadPicture(frame->currentPicturePath(), full)) return false;
    rotalux::RgbImage zoomed;
    // Zooming to the output size makes the overlay's output-pixel positions line up with picture
    // pixels.
    if (!resizePicture(full, width_, height_, zoomed)) return false;
    picture_ = std::move(zoomed);
    return true;
}

rotalux::RgbImage LogoEditor::composite() const {
    if (picture_.empty()) return {};
    rotalux::RgbImage out(picture_.width, picture_.height);
    // The copy is stamped and picture_ stays unstamped, so each call blends onto a fresh copy.
    for (int32_t y = 0; y < picture_.height; ++y)
        std::copy_n(picture_.row(y), picture_.width, out.row(y));
    overlay_.StampFrame(out);
    return out;
}

void LogoEditor::setZoom(double zoomX, double zoomY) {
    // Zero or negative factors are ignored, which keeps drag's division by the zoom valid.
    if (zoomX > 0) zoomX_ = zoomX;
    if (zoomY > 0) zoomY_ = zoomY;
}

bool LogoEditor::insideText(PreviewPoint p) const {
    if (!overlay_.textPresent()) return false;
    // The output-pixel box is scaled to preview pixels. For example, textX 100 and width 60 at
    // zoom 0.5 give 50..80.
    const double left = overlay_.textX() * zoomX_, right = (overlay_.textX() + overlay_.textWidth()) * zoomX_;
    const double top = overlay_.textY() * zoomY_, bottom = (overlay_.textY() + overlay_.textHeight()) * zoomY_;
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

bool LogoEditor::insideLogo(PreviewPoint p) const {
    if (!overlay_.logoLoaded()) return false;
    const double left = overlay_.logoX() * zoomX_, right = (overlay_.logoX() + overlay_.logoWidth()) * zoomX_;
    const double top = overlay_.logoY() * zoomY_, bottom = (overlay_.logoY() + overlay_.logoHeight()) * zoomY_;
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

bool LogoEditor::hover(PreviewPoint p) {
    const bool wasText = textHovered_;
    textHovered_ = insideText(p);
    // When both items lie under the pointer, the text wins, the same priority drag uses.
    logoHovered_ = !textHovered_ && insideLogo(p);
    // The result reports a change of the text's hovered state only, not of the logo's.
    return wasText != textHovered_;
}

void LogoEditor::press(PreviewPoint p) {
    // Start positions are saved so every drag is measured from the press, and truncation errors do
    // not add up across moves.
    pressPoint_ = p;
    pressLogoX_ = overlay_.logoX();
    pressLogoY_ = overlay_.logoY();
    pressTextX_ = overlay_.textX();
    pressTextY_ = overlay_.textY();
    pressed_ = true;
    hover(p);
}

void LogoEditor::drag(PreviewPoint p) {
    if (!pressed_) return;
    const auto moved = [](int32_t start, int32_t from, int32_t to, double zoom) {
        // The preview offset is divided by the zoom and truncated toward zero. For example, start
        // 100, from 40 to 70 at zoom 0.5 gives 160.
        return start + static_cast<int32_t>((to - from) / zoom);
    };
    if (textHovered_ && overlay_.textPresent())
        overlay_.moveText(moved(pressTextX_, pressPoint_.x, p.x, zoomX_), moved(pressTextY_, pressPoint_.y, p.y, zoomY_));
    else if (logoHovered_ && overlay_.logoLoaded())
        overlay_.moveLogo(moved(pressLogoX_, pressPoint_.x, p.x, zoomX_), moved(pressLogoY_, pressPoint_.y, p.y, zoomY_));
}

void LogoEditor::release(PreviewPoint p) {
    // A final move to the release point makes the last pointer position count.
    drag(p);
    pressed_ = false;
}

std::string LogoEditor::logoConfirmationText() const { return rotalux::loadString(kLogoNotLoadedQuestion, address_); }

LogoSettings LogoEditor::valuesToWrite() const {
    LogoSettings v = overlay_.stored();
    v.address = address_;
    v.music = music;
    // Without an address, the logo's centre and alpha are written as their defaults.
    if (address_.empty()) {
        v.imageCenterXPercent = v.imageCenterYPercent = 0;
        v.imageAlpha = 100;
    } else {
        v.imageAlpha = overlay_.logoAlpha();
        if (overlay_.logoLoaded()) {
            // For example, logoX 270 and width 100 in a 640-wide output give (270 + 50) / 640 x
            // 100000 = 50000.
            v.imageCenterXPercent = centreFromPosition(overlay_.logoX(), overlay_.logoWidth(), width_);
            v.imageCenterYPercent = centreFromPosition(overlay_.logoY(), overlay_.logoHeight(), height_);
        }
        // A logo that did not load keeps its stored centre, so confirming the question
        // does not move it to the corner once the address works again.
    }
    v.text = overlay_.text();
    // Empty text writes the default centre, size, colour and alpha instead of the overlay's
    // values.
    if (v.text.empty()) {
        v.textCenterXPercent = v.textCenterYPercent = 0;
        v.fontSize = kDefaultFontSize;
        v.textColor = 0;
        v.textAlpha = 100;
    } else {
        v.textCenterXPercent = centreFromPosition(overlay_.textX(), overlay_.textWidth(), width_);
        v.textCenterYPercent = centreFromPosition(overlay_.textY(), overlay_.textHeight(), height_);
        v.fontSize = overlay_.fontSize();
        v.textColor = overlay_.textColourValue();
        v.textAlpha = overlay_.textAlpha();
    }
    return v;
}

}  // namespace Vortiq
