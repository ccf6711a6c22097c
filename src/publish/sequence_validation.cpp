#include "publish/sequence_validation.h"

#include "core/string_table.h"

namespace Vortiq {

using rotalux::loadString;

std::optional<SequenceProblem> findUnsavableSequence(const Animation& animation) {
    const bool hasSnapshots = !animation.snapshots().empty();
    for (const auto& owned : animation.sequences()) {
        Sequence* sequence = owned.get();
        if (sequence->deleted) continue;
        // An animation of snapshots alone may be saved with an empty root turn.
        if (sequence->keyFrames.empty() && !hasSnapshots) return SequenceProblem{sequence, loadString(192, sequence->name)};
        // Nor does a root turn without pictures need a turntable direction then.
        if (hasSnapshots && sequence->parentKeyFrame == nullptr && sequence->outputKeyFrames().empty()) continue;
        if (sequence->name.empty()) return SequenceProblem{sequence, loadString(188)};
        if (sequence->parentKeyFrame != nullptr && sequence->zone.empty())
            return SequenceProblem{sequence, loadString(189)};
        if (sequence->triggerType == 0)
            return SequenceProblem{sequence, loadString(sequence->kind == Sequence::kByHand ? 190 : 191)};
    }
    return std::nullopt;
}

}  // namespace Vortiq
