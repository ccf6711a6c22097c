#pragma once
// The GIF output: one looping animated GIF that plays the selected root key frames of the
// turn, each resized to the exact output size with the logo and logo text stamped on.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "publish/gif_encoder.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

class LogoOverlay;

struct GifOptions {
    static constexpr int32_t kDefaultWidth = 360;
    static constexpr int32_t kDefaultHeight = 270;
    static constexpr int32_t kDefaultDelayMs = 200;

    std::string outputPath;
    int32_t width = kDefaultWidth;  // exact size of every frame, aspect ratio ignored
    int32_t height = kDefaultHeight;
    int32_t delayMs = kDefaultDelayMs;  // per frame; -1 leaves the library's default
    // Colour reduction and frame packing; its delay is set from delayMs.
    GifEncoding encoding;

    // ImageWidth, ImageHeight and Delay of section "GIF".
    static GifOptions fromSettings(const rotalux::Settings& settings, std::string outputPath);
};

struct GifBuildResult {
    bool ok = false;
    std::string error;  // names the picture or the step that failed
    int32_t frameCount = 0;
    int64_t fileSize = 0;
};

// The frames of the GIF: the selected root key frames in playing order. A GIF cannot
// follow a trigger, so branches are not played; nor is the turn held on their branch
// points, which would only stall the rotation and make the file larger.
std::vector<KeyFrame*> gifFrames(const Sequence& root);

// Reads each key frame's current picture (the edited one when it exists), resizes it,
// stamps it with the stamper (null: nothing) and writes the file at options.outputPath,
// replacing it only when the new file is complete. Frame delay = delayMs / 10 hundredths.
GifBuildResult publishGif(const GifOptions& options, const std::vector<KeyFrame*>& frames,
                          const LogoOverlay* stamper = nullptr);
// The same from picture files in playing order.
GifBuildResult publishGif(const GifOptions& options, const std::vector<std::string>& picturePaths,
                          const LogoOverlay* stamper = nullptr);

// As the save runs it: the options of section "GIF", the stamper of section "Logo" for
// that size, and the root sequence's selected key frames.
GifBuildResult buildGif(rotalux::Settings& settings, const Sequence& root, const std::string& outputPath);

}  // namespace Vortiq
