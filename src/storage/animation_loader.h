#pragma once
// Importers that fill the capture engine's emptied animation from pictures or from a saved
// Pictures output. The caller creates a loader, calls load() once and then judges the
// import with importAccepted(), whatever load() returned.

#include <cstdint>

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

}  // namespace Vortiq
