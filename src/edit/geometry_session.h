#pragma once
// The editing that works on every key frame alike: the common frame (picture size,
// selection, apply on OK) and the crop and rotate/flip operations on it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "edit/crop_rect.h"
#include "edit/position_map.h"

namespace Vortiq {

class KeyFrame;

// Loads a key frame's current picture and scales it to size (when size is not empty and
// differs). False with a message when it cannot be read.
bool loadCurrentPicture(const KeyFrame& keyFrame, rotalux::ImageSize size, rotalux::RgbImage& picture,
                        std::string* error);

class EditSession {
public:
    // Opening: temporary pictures, adjustments and pending flags of the listed key frames are
    // discarded. The picture size is the first key frame's current picture's (0 x 0 when it
    // cannot be read).
    explicit EditSession(std::vector<KeyFrame*> keyFrames);
    virtual ~EditSession() = default;

    const std::vector<KeyFrame*>& keyFrames() const { return keyFrames_; }
    rotalux::ImageSize pictureSize() const { return pictureSize_; }
    int32_t selected() const { return selected_; }
    // The selected key frame's current picture at the picture size.
    const rotalux::RgbImage& loaded() const { return loaded_; }

    bool select(size_t index, std::string* error);
    void markAllPending();
    // The preview of the selected key frame with the operation applied.
    virtual rotalux::RgbImage preview() const { return loaded_; }

    // Writes every pending key frame and copies the results over the edited pictures (all
    // or none), then clears the pending flags. False with a message, nothing applied.
    bool apply(std::string* error);

protected:
    // Writes the operation's result for one key frame to its editTempPath.
    virtual bool writeEditedPicture(const KeyFrame& keyFrame, std::string* error) = 0;

private:
    std::vector<KeyFrame*> keyFrames_;
    rotalux::ImageSize pictureSize_;
    int32_t selected_ = -1;
    rotalux::RgbImage loaded_;
};

class CropSession final : public EditSession {
public:
    explicit CropSession(std::vector<KeyFrame*> keyFrames);
    const CropRect& rect() const { return rect_; }
    // A typed or dragged change: every key frame becomes pending.
    void setRect(const CropRect& rect);
    rotalux::RgbImage preview() const override;
    // The rectangle fitted to the picture; false with a message when it has no area there.
    bool check(std::string* error) const;

protected:
    bool writeEditedPicture(const KeyFrame& keyFrame, std::string* error) override;

private:
    CropRect rect_;
};

class RotateSession final : public EditSession {
public:
    explicit RotateSession(std::vector<KeyFrame*> keyFrames);
    const PositionMap& map() const { return map_; }
    rotalux::ImageSize currentSize() const { return map_.size(); }
    void apply(Turn turn);
    rotalux::RgbImage preview() const override;
    using EditSession::apply;

protected:
    bool writeEditedPicture(const KeyFrame& keyFrame, std::string* error) override;

private:
    PositionMap map_;
    std::vector<Turn> turns_;
};

// A session that only shows the key frames (the start position dialog): nothing to write.
class BrowseSession final : public EditSession {
public:
    using EditSession::EditSession;

protected:
    bool writeEditedPicture(const KeyFrame&, std::string*) override { return true; }
};

// The start position: the chosen key frame first, the order otherwise kept. start counts
// the key frames not marked for removal, which stay at the end.
void rotateToStart(std::vector<KeyFrame*>& keyFrames, size_t start);

}  // namespace Vortiq
