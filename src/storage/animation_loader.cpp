#include "storage/animation_loader.h"

#include "storage/picture_pathes_animation_loader.h"

namespace Vortiq {

bool importAccepted(const Animation& animation) {
    const Sequence* root = animation.root();
    return root != nullptr && root->keyFrames.size() >= static_cast<size_t>(kMinimumImportedKeyFrames);
}

bool PicturePathesAnimationLoader::load() {
    Sequence& root = animation_.createRootSequence();
    for (const std::string& path : paths_) {
        auto keyFrame = animation_.makeKeyFrame(path, &root);
        keyFrame->selected = true;
        animation_.addKeyFrame(std::move(keyFrame));
    }
    return true;
}

}  // namespace Vortiq
