#pragma once
// The seam between the main capture window and the editing dialogs that change what an
// animation contains (they live with the editing code and are handed to the window at
// start-up): product snapshots (Ctrl+P) and the choice of the last frame of one turn, after
// which the frames beyond it are removed. Both run modal dialogs while the engine is paused.
// The save settings dialog's picture editing buttons also run their dialogs through it.

#include <optional>
#include <vector>

#include "core/frame_image.h"

class QWidget;

namespace rotalux {
class Settings;
}
namespace Vortiq {
class Animation;
class KeyFrame;
class Sequence;
}  // namespace Vortiq

class EditWorkflow {
public:
    virtual ~EditWorkflow() = default;
    // The snapshot dialog on the animation's snapshot list.
    virtual void productSnapshots(Vortiq::Animation& animation, QWidget* parent) = 0;
    // The preview dialog over the root key frames in the root's turning direction; marks
    // (deleted) the key frames after the chosen last frame.
    virtual void chooseLastFrame(Vortiq::Sequence& root, QWidget* parent) = 0;

    enum class PictureEdit { adjust, eraseBackground, crop, rotate };
    // The editing dialog on the key frames about to be published; the pictures' new size
    // after an accepted crop or rotation, else nullopt. A window without editing edits nothing.
    virtual std::optional<rotalux::ImageSize> editPictures(PictureEdit, std::vector<Vortiq::KeyFrame*>,
                                                           rotalux::Settings&, QWidget*) {
        return std::nullopt;
    }
    // The start position dialog; on OK the root key frames are reordered in place.
    virtual void chooseStartPosition(std::vector<Vortiq::KeyFrame*>&, QWidget*) {}
};
