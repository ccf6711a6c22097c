#pragma once
// The logo, text and music dialog's state and rules without its widgets: the "Logo"
// settings read on opening and written on OK, the logo address (local files at once, web
// addresses handed to a worker by the dialog), the selected key frame's picture at the
// output size, the composite the preview shows, and hovering and dragging the logo and
// the text in preview pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "publish/logo_overlay.h"

namespace Vortiq {

class KeyFrame;

struct PreviewPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class LogoEditor {
public:
    // keyFrames are the caller's; width x height is the output size the save settings show.
    LogoEditor(rotalux::Settings& settings, std::vector<KeyFrame*> keyFrames, int32_t width, int32_t height);

    // Reads the "Logo" section: text and a local logo are placed from their stored centres.
    // A stored web address is not fetched here: pendingRemoteAddress() names it, and
    // remoteLogoArrived() places it from the stored centre when it comes.
    void open();

    // The address box changed. Empty or local: the logo is loaded (or not) at once and true
    // is returned. A web address: the old logo is dropped, the cache file removed, and false
    // tells the caller to download it (pendingRemoteAddress() is then the address).
    bool setAddress(const std::string& text);
    const std::string& address() const { return address_; }
    const std::string& pendingRemoteAddress() const { return pendingRemote_; }
    // A download of address finished into file (empty on failure). Ignored, and the file
    // removed, when the address box no longer holds that address. On success the file
    // becomes the logo cache file and the logo is loaded from it. True when the logo is
    // now loaded.
    bool remoteLogoArrived(const std::string& address, const std::string& file);
    // Where the download of a web address goes before remoteLogoArrived: a file per request
    // beside the cache file, so an older download that ends late cannot replace a newer one.
    std::string downloadFileFor(uint64_t request) const;
    void clearLogo();

    void setText(const std::string& text) { overlay_.setText(text); }
    void setFontSize(int32_t size) { overlay_.setFontSize(size); }
    void setTextColour(uint32_t windowsValue) { overlay_.setTextColour(windowsValue); }
    void setLogoAlpha(int32_t alpha) { overlay_.setLogoAlpha(alpha); }
    void setTextAlpha(int32_t alpha) { overlay_.setTextAlpha(alpha); }
    std::string music;

    // Key frames: previous and next do not wrap. Loads the frame's current picture zoomed
    // to the output size; false (no picture) when it cannot be read.
    size_t keyFrameCount() const { return keyFrames_.size(); }
    int32_t selectedIndex() const { return selected_; }
    bool selectKeyFrame(int32_t index);
    const rotalux::RgbImage& picture() const { return picture_; }
    // The picture with the logo and the text blended in (an empty image without picture).
    rotalux::RgbImage composite() const;

    // Preview pixels per output pixel.
    void setZoom(double zoomX, double zoomY);
    double zoomX() const { return zoomX_; }
    double zoomY() const { return zoomY_; }
    // Hover test outside a drag; true when the text's hovered state changed.
    bool hover(PreviewPoint p);
    void press(PreviewPoint p);
    void drag(PreviewPoint p);  // pointer moves while pressed
    void release(PreviewPoint p);
    bool textHovered() const { return textHovered_; }
    bool logoHovered() const { return logoHovered_; }
    bool dragging() const { return pressed_; }

    // OK: with an address and no loaded logo the user is asked whether to go on without it.
    bool needsLogoConfirmation() const { return !address_.empty() && !overlay_.logoLoaded(); }
    std::string logoConfirmationText() const;
    // The values OK writes (centres as fractions of the output size; defaults for what
    // is empty).
    LogoSettings valuesToWrite() const;
    void save() const { valuesToWrite().write(settings_); }

    const LogoOverlay& overlay() const { return overlay_; }

private:
    bool insideText(PreviewPoint p) const;
    bool insideLogo(PreviewPoint p) const;
    void loadLocal(const std::string& path);

    rotalux::Settings& settings_;
    std::vector<KeyFrame*> keyFrames_;
    int32_t width_;
    int32_t height_;
    LogoOverlay overlay_;
    std::string address_;
    std::string pendingRemote_;
    bool placeFromStoredCentre_ = false;

    int32_t selected_ = -1;
    rotalux::RgbImage picture_;

    double zoomX_ = 1.0;
    double zoomY_ = 1.0;
    bool textHovered_ = false;
    bool logoHovered_ = false;
    bool pressed_ = false;
    PreviewPoint pressPoint_;
    int32_t pressLogoX_ = 0, pressLogoY_ = 0, pressTextX_ = 0, pressTextY_ = 0;
};

}  // namespace Vortiq
