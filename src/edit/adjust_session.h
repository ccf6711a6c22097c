#pragma once
// The picture adjustment of a set of key frames (brightness, contrast, saturation, hue),
// as the adjust dialog shows it. The preview is computed from a preview-size copy, so a
// slider drag stays fluid; the full-size temporary picture of the key frame is rewritten on
// a worker thread, coalesced to the latest values, and OK waits for it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "edit/latest_job_worker.h"
#include "edit/picture_adjustment.h"

namespace Magick {
class Image;
}

namespace Vortiq {

class KeyFrame;

// Previous and next of the adjust and base dialogs wrap around.
size_t wrappedIndex(size_t index, int step, size_t count);

// Writes the key frame's current picture with its adjustments to editTempPath.
bool writeAdjustedPicture(const KeyFrame& keyFrame, std::string* error);

class AdjustSession {
public:
    // Opening: every listed key frame's temporary picture and adjustments are discarded.
    // preview is the size the preview copy is zoomed to.
    AdjustSession(std::vector<KeyFrame*> keyFrames, rotalux::ImageSize preview);
    ~AdjustSession();

    const std::vector<KeyFrame*>& keyFrames() const { return keyFrames_; }
    int32_t selected() const { return selected_; }

    // Loads the key frame's preview copy and (as the dialog does on selection) rewrites its
    // temporary picture with its values, marking it pending. False with a message when its
    // picture cannot be read; the other key frames stay editable.
    bool select(size_t index, std::string* error);
    std::array<int32_t, 4> values() const;
    // Stores a value of the selected key frame (as typed; contrast is clamped only when
    // applied) and queues the rewrite of its temporary picture.
    void setValue(AdjustQuantity quantity, int32_t value);
    // Every key frame back to its baseline, nothing pending; the selected key frame is then
    // written again (pending).
    void reset();
    // The selected key frame's values to every other one, all pending.
    void adjustAll();
    // The selected key frame's preview copy with its current values.
    rotalux::RgbImage preview() const;

    // Waits for the writes, writes the pending key frames that have no temporary picture,
    // and copies every pending key frame's result over its edited picture (all or none);
    // then the applied key frames are back at zero. False with a message when a picture
    // cannot be read or written; nothing is applied then and the dialog may stay open.
    bool apply(std::string* error);

private:
    void queueWrite(KeyFrame* keyFrame);
    void buildPalette();

    std::vector<KeyFrame*> keyFrames_;
    rotalux::ImageSize previewSize_;
    int32_t selected_ = -1;
    std::unique_ptr<Magick::Image> previewCopy_;
    // The preview copy as its distinct colours (one row) and, per pixel, the index of its
    // colour: modulate and contrast change each pixel by its colour alone, so adjusting the
    // distinct colours and looking them up gives the same picture for less work.
    std::unique_ptr<Magick::Image> palette_;
    std::vector<uint32_t> paletteIndex_;
    rotalux::ImageSize paletteSize_;
    LatestJobWorker worker_;
};

}  // namespace Vortiq
