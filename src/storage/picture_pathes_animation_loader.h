#pragma once

#include <string>
#include <vector>

#include "storage/animation_loader.h"

namespace Vortiq {

// One root sequence ("主动画", no trigger chosen) with a selected key frame per picture
// path, in the given order. Pictures are read later, when first needed, so a missing file
// is noticed then.
class PicturePathesAnimationLoader : public AnimationLoader {
public:
    PicturePathesAnimationLoader(Animation& animation, const std::vector<std::string>& paths)
        : animation_(animation), paths_(paths) {}

    // Always true; an empty list gives a root sequence without key frames.
    bool load() override;

private:
    Animation& animation_;
    const std::vector<std::string>& paths_;
};

}  // namespace Vortiq
