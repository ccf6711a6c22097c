#pragma once
// The seam between the main capture window and the editing dialogs that change what an
// animation contains (they live with the editing code and are handed to the window at
// start-up): product snapshots (Ctrl+P) and the choice of the last frame of one turn, after
// which the frames beyond it are removed. Both run modal dialogs while the engine is paused.

class QWidget;

namespace Vortiq {
class Animation;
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
};
