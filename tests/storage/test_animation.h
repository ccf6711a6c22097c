#pragma once
// Small animations for the storage and publishing tests, built through the model's own
// operations so they have the shapes the engine produces.

#include <memory>
#include <string>
#include <vector>

#include "capture/animation.h"
#include "core/settings.h"
#include "support/temp_data_root.h"

namespace rotalux::test {

// A data root, its Settings and an empty animation using the root's working folders.
struct StorageFixture {
    TempDataRoot root;
    Settings& settings = Settings::instance();
    Vortiq::Animation animation{Vortiq::KeyFrameFolders::from(settings)};

    Vortiq::KeyFrame& addKeyFrame(Vortiq::Sequence& sequence, std::string picture = {}, bool selected = false) {
        auto keyFrame = animation.makeKeyFrame(std::move(picture), &sequence);
        keyFrame->selected = selected;
        return animation.addKeyFrame(std::move(keyFrame));
    }
    Vortiq::KeyFrame& addSnapshot(std::string picture = {}) {
        return animation.addSnapshot(animation.makeKeyFrame(std::move(picture), nullptr));
    }
};

// Root (clockwise) with three key frames: 0 selected, 1 unselected carrying the branch
// "Lid" (click, zone (100,100)-(300,200) drawn on 640 x 480, two key frames), 2 unselected
// without branch; and one snapshot. Exported as: root 0, root 1, branch 0, branch 1, snapshot.
struct BranchedAnimation : StorageFixture {
    Vortiq::Sequence* rootSequence = nullptr;
    Vortiq::Sequence* branch = nullptr;
    std::vector<Vortiq::KeyFrame*> rootFrames;
    std::vector<Vortiq::KeyFrame*> branchFrames;
    Vortiq::KeyFrame* snapshot = nullptr;

    explicit BranchedAnimation(std::string branchName = "Lid") {
        rootSequence = &animation.createRootSequence();
        rootSequence->triggerType = Vortiq::Sequence::kClockwise;
        rootFrames.push_back(&addKeyFrame(*rootSequence, {}, true));
        rootFrames.push_back(&addKeyFrame(*rootSequence));
        rootFrames.push_back(&addKeyFrame(*rootSequence));
        branch = &animation.createBranch(*rootFrames[1]);
        branch->name = std::move(branchName);
        branch->triggerType = Vortiq::Sequence::kTriggerClick;
        branch->zone = {100, 100, 300, 200};
        branch->previewWidth = 640;
        branch->previewHeight = 480;
        branchFrames.push_back(&addKeyFrame(*branch));
        branchFrames.push_back(&addKeyFrame(*branch));
        snapshot = &addSnapshot();
    }
};

}  // namespace rotalux::test
