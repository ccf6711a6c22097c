/*
 * Checks a root count against the save type's rules, computes evenly spaced positions among the
 * candidates and marks the root key frames at those positions as selected. selectRootFrames
 * validates with checkRootCount only when rules are given, then clears every flag and either
 * selects all candidates or walks the positions from evenlySpacedPositions.
 */
#include "publish/root_frame_selection.h"

#include <cmath>

#include "capture/key_frame.h"

namespace Vortiq {

RootCountProblem checkRootCount(const Sequence& root, int32_t count, const RootCountRules& rules) {
    if (rules.saveType != SaveType::flash && rules.saveType != SaveType::pictures) return RootCountProblem::none;
    if (count <= 0) return RootCountProblem::tooFew;
    // The count is positive here, so the cast cannot wrap; the bound is the candidates from
    // outputKeyFrames, not all root key frames.
    if (static_cast<size_t>(count) > root.outputKeyFrames().size()) return RootCountProblem::tooMany;
    if (rules.inputType == 2 && root.triggerType == 0) return RootCountProblem::noDirection;
    return RootCountProblem::none;
}

bool savesSnapshotsAlone(SaveType type) { return type == SaveType::pictures; }

std::string snapshotsAloneRefusal() {
    return "当前动画只有产品快照，没有主动画图片，只能保存为“图片集”，请重新选择保存类型！";
}

std::vector<int32_t> evenlySpacedPositions(int32_t candidateCount, int32_t count) {
    std::vector<int32_t> positions;
    if (count < 1) return positions;
    const double x = static_cast<double>(candidateCount) / count;
    for (int32_t i = 0; i < count; ++i) {
        auto rounded = static_cast<int32_t>(std::trunc(x * i + 0.5));
        auto truncated = static_cast<int32_t>(std::trunc(x * i));
        int32_t limit = i < count - 1 ? static_cast<int32_t>(std::trunc(x * (i + 1))) : candidateCount;
        // Rounding is used only when it moves past the truncated value and stays below the next
        // frame's truncated position, so positions never pass each other. For 4 of 10, x = 2.5: i
        // = 1 gives 2.5, rounded 3 below limit 5, so 3; i = 2 gives 5, rounded 5 equals truncated,
        // so 5.
        positions.push_back(truncated < rounded && rounded < limit ? rounded : truncated);
    }
    return positions;
}

bool selectRootFrames(Sequence& root, int32_t count, std::optional<RootCountRules> validate) {
    if (validate && checkRootCount(root, count, *validate) != RootCountProblem::none) return false;
    // All root key frames are cleared, not only the candidates, so a frame left out of the
    // candidates never stays selected.
    for (KeyFrame* keyFrame : root.keyFrames) keyFrame->selected = false;
    std::vector<KeyFrame*> candidates = root.outputKeyFrames();
    if (count >= 1 && static_cast<size_t>(count) >= candidates.size()) {
        // Every candidate is hit then; a huge count must not build a huge position list.
        for (KeyFrame* keyFrame : candidates) keyFrame->selected = true;
        return true;
    }
    // A count below 1 yields no positions: nothing is selected, yet the call still succeeds when
    // no rules are given.
    for (int32_t position : evenlySpacedPositions(static_cast<int32_t>(candidates.size()), count))
        if (position >= 0 && static_cast<size_t>(position) < candidates.size()) candidates[position]->selected = true;
    return true;
}

}  // namespace Vortiq
