#include "capture/sequence.h"

#include <unordered_set>

#include "capture/key_frame.h"

namespace Vortiq {

Sequence::Sequence(KeyFrame* parent) : parentKeyFrame(parent) {
    if (parent != nullptr) parent->subSequences.push_back(this);
}

namespace {

// The visited set keeps a malformed tree (a branch hanging on its own key frame, read from
// a damaged data file) from recursing forever.
void markTree(Sequence& sequence, std::unordered_set<const Sequence*>& visited) {
    if (!visited.insert(&sequence).second) return;
    for (KeyFrame* keyFrame : sequence.keyFrames) {
        keyFrame->deleted = true;
        for (Sequence* branch : keyFrame->subSequences) markTree(*branch, visited);
    }
    sequence.deleted = true;
}

}  // namespace

void Sequence::markForDeletion() {
    std::unordered_set<const Sequence*> visited;
    markTree(*this, visited);
}

std::vector<KeyFrame*> Sequence::outputKeyFrames() const {
    std::vector<KeyFrame*> kept;
    for (KeyFrame* keyFrame : keyFrames)
        if (!keyFrame->deleted) kept.push_back(keyFrame);
    return kept;
}

}  // namespace Vortiq
