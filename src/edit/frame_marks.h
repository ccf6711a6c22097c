#pragma once
// Which key frames a published turn keeps: the frames recorded beyond one turn are marked
// for removal, and product snapshots are added in the order their names give.

#include <string>
#include <vector>

namespace Vortiq {

class Animation;
class KeyFrameSource;

// Marks (deleted) every key frame after the chosen last frame of one turn; the first key
// frame (0) marks nothing. The count marked.
size_t markFramesAfter(const KeyFrameSource& keyFrames, size_t chosenLast);

// Removes the marked key frames of the animation (and what hangs on them).
void removeMarkedFrames(Animation& animation);

// Adds the pictures as product snapshots: by their trailing numbers when every name has the
// same prefix and extension, else in the given order. The count added.
size_t addSnapshots(Animation& animation, std::vector<std::string> paths);

}  // namespace Vortiq
