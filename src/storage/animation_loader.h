#pragma once
// Importers that fill the capture engine's emptied animation from pictures or from a saved
// Pictures output. The caller creates a loader, calls load() once and then judges the
// import with importAccepted(), whatever load() returned.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/animation.h"

namespace Vortiq {

class AnimationLoader {
public:
    virtual ~AnimationLoader() = default;
    // True on success.
    virtual bool load() = 0;
};

// An import needs a root sequence with at least this many key frames ("too few pictures").
inline constexpr int32_t kMinimumImportedKeyFrames = 2;

// True when the animation has a root sequence holding at least two key frames; an import
// without any sequence (an unreadable data file) is refused too.
bool importAccepted(const Animation& animation);

// A branch picture that a loaded data file names but the disk does not hold (a picture deleted
// or not copied with the set).
struct MissingBranchPicture {
    std::string branch;  // the branch's description
    std::string path;
};

// Leaves out of a loaded animation every branch key frame whose picture file is missing, and a
// branch left without any key frame, so that the rest opens; returns what was left out, in
// file order. The root turn and the snapshots are left as they are.
std::vector<MissingBranchPicture> leaveOutMissingBranchPictures(Animation& animation);

// The message that tells the user which branch pictures are missing and that the rest of the
// animation has opened without them; empty when nothing is missing.
std::string missingBranchPicturesMessage(const std::vector<MissingBranchPicture>& missing);

}  // namespace Vortiq
