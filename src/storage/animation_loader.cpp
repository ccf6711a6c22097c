/*
 * Judges whether an import produced a usable animation, prunes branch key frames whose picture
 * files are gone, words the message about them, and fills a root sequence from a list of picture
 * paths. leaveOutMissingBranchPictures marks missing branch frames and emptied branches deleted,
 * then calls the animation's sweep, and its result feeds missingBranchPicturesMessage.
 */
#include "storage/animation_loader.h"

#include <filesystem>
#include <system_error>

#include "capture/key_frame.h"
#include "storage/picture_pathes_animation_loader.h"

namespace Vortiq {

bool importAccepted(const Animation& animation) {
    const Sequence* root = animation.root();
    // A missing root, or a root with fewer than two key frames, refuses the import.
    return root != nullptr && root->keyFrames.size() >= static_cast<size_t>(kMinimumImportedKeyFrames);
}

std::vector<MissingBranchPicture> leaveOutMissingBranchPictures(Animation& animation) {
    std::vector<MissingBranchPicture> missing;
    bool marked = false;
    for (const auto& sequence : animation.sequences()) {
        // The root is recognised by having no parent frame and is never pruned.
        if (sequence->parentKeyFrame == nullptr) continue;
        size_t kept = 0;
        for (KeyFrame* keyFrame : sequence->keyFrames) {
            std::error_code error;
            if (std::filesystem::is_regular_file(keyFrame->picturePath, error)) {
                ++kept;
                continue;
            }
            missing.push_back({sequence->name, keyFrame->picturePath});
            keyFrame->deleted = true;
            marked = true;
        }
        // A branch whose frames were all missing is marked deleted and detached from its parent
        // frame; a branch that had no frames to begin with is kept.
        if (kept == 0 && !sequence->keyFrames.empty()) {
            sequence->deleted = true;
            std::erase(sequence->parentKeyFrame->subSequences, sequence.get());
        }
    }
    if (marked) animation.sweep();
    return missing;
}

std::string missingBranchPicturesMessage(const std::vector<MissingBranchPicture>& missing) {
    if (missing.empty()) return {};
    std::string text = "以下分支动画的画面文件不存在，已略过这些画面（没有画面的分支动画也已略过），动画的其余部分已打开：";
    constexpr size_t kListed = 10;
    // At most ten entries are listed and a total follows, so 14 missing files show ten lines plus
    // the count 14; an empty description shows a placeholder.
    for (size_t i = 0; i < missing.size() && i < kListed; ++i)
        text += "\n" + (missing[i].branch.empty() ? std::string("(无描述)") : missing[i].branch) + "：" + missing[i].path;
    if (missing.size() > kListed) text += "\n……共 " + std::to_string(missing.size()) + " 个文件";
    return text;
}

bool PicturePathesAnimationLoader::load() {
    Sequence& root = animation_.createRootSequence();
    for (const std::string& path : paths_) {
        auto keyFrame = animation_.makeKeyFrame(path, &root);
        // Each picture becomes a selected root key frame in path order, so all of them enter the
        // export list.
        keyFrame->selected = true;
        animation_.addKeyFrame(std::move(keyFrame));
    }
    // Always true; an empty path list is caught afterwards by importAccepted.
    return true;
}

}  // namespace Vortiq
