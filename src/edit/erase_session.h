#pragma once
// The background eraser over a set of key frames, as its dialog shows it: one background
// colour and threshold for all, a contour per selected key frame (automatic, drawn or
// corrected), and the erased result written to the key frame's temporary picture.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "edit/background_eraser.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

class KeyFrame;

enum class FillChoice { background, white, custom };

class EraseSession {
public:
    // Opening: the temporary pictures are deleted (adjustments stay). The picture size is the
    // first key frame's current picture's.
    EraseSession(std::vector<KeyFrame*> keyFrames, rotalux::Settings& settings);

    const std::vector<KeyFrame*>& keyFrames() const { return keyFrames_; }
    const EraserGeometry& geometry() const { return geometry_; }
    const EraserSettings& settings() const { return eraserSettings_; }
    int32_t selected() const { return selected_; }

    // Clears the contour and loads the key frame's working picture (its erased result when it
    // has one). The background colour is estimated from the first picture selected. False
    // with a message when the picture cannot be read or has another size than the first.
    bool select(size_t index, std::string* error);

    std::optional<RgbColour> background() const { return background_; }
    void setBackground(RgbColour colour);
    RgbColour fill() const { return fill_; }
    FillChoice fillChoice() const { return fillChoice_; }
    void setFill(FillChoice choice, RgbColour custom = {});
    int32_t threshold() const { return threshold_; }
    void setThreshold(int32_t threshold);

    const Contour& contour() const { return contour_; }
    Contour& contour() { return contour_; }

    // The picture shown: the selected key frame's, erased when a contour was applied.
    const rotalux::RgbImage& shown() const { return shown_; }
    const rotalux::RgbImage& original() const { return original_; }

    // Erases outside the contour and writes the result to the temporary picture. Nothing
    // happens with an empty contour; fewer than 3 points is refused with a message.
    bool applyErase(std::string* error);
    // Automatic matting of the selected key frame, from its un-erased picture; the threshold
    // is stored in the settings. False with a message when no background colour is set or
    // the picture cannot be read; true with an empty contour when nothing stands out.
    bool autoMatting(std::string* error);
    // Automatic matting of every key frame on the machine's cores. The count of key frames
    // that got a result; messages of the failures in *error. The first key frame is selected
    // afterwards.
    int32_t autoMattingAll(std::string* error);

    // Copies every written result over the edited pictures (all or none).
    bool apply(std::string* error);

private:
    bool mattOne(KeyFrame& keyFrame, std::string* error) const;

    std::vector<KeyFrame*> keyFrames_;
    rotalux::Settings& settings_;
    EraserSettings eraserSettings_;
    EraserGeometry geometry_;
    int32_t selected_ = -1;
    rotalux::RgbImage original_;
    rotalux::RgbImage shown_;
    Contour contour_;
    std::optional<RgbColour> background_;
    RgbColour fill_;
    FillChoice fillChoice_ = FillChoice::background;
    int32_t threshold_ = 50;
};

}  // namespace Vortiq
