// The animation data reader on arbitrary bytes: it must either refuse the text and leave
// the animation empty, or build a model whose every reference stays inside it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "storage/animation_serializer.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkModel(const Vortiq::Animation& animation) {
    require(animation.root() != nullptr && animation.root()->parentKeyFrame == nullptr);
    std::unordered_set<const Vortiq::Sequence*> sequences;
    for (const auto& sequence : animation.sequences()) sequences.insert(sequence.get());
    for (const auto& sequence : animation.sequences()) {
        if (const Vortiq::KeyFrame* parent = sequence->parentKeyFrame) {
            require(animation.contains(parent));
            require(parent->sequence != nullptr && parent->sequence->parentKeyFrame == nullptr);
        }
        for (const Vortiq::KeyFrame* keyFrame : sequence->keyFrames)
            require(animation.contains(keyFrame) && keyFrame->sequence == sequence.get());
    }
    for (const auto& keyFrame : animation.keyFrames()) {
        require(sequences.contains(keyFrame->sequence));
        for (const Vortiq::Sequence* branch : keyFrame->subSequences) require(sequences.contains(branch));
    }
    for (const auto& snapshot : animation.snapshots()) require(snapshot->snapshot && snapshot->sequence == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Working folders that do not exist: making a key frame only removes a stale file there.
    Vortiq::Animation animation({"/nonexistent/rotalux-fuzz/src", "/nonexistent/rotalux-fuzz/dest"});
    std::string text(reinterpret_cast<const char*>(data), size);
    if (Vortiq::AnimationSerializer::readAnimationDataFromText(text, animation, "/saved")) {
        checkModel(animation);
        Vortiq::AnimationSerializer::collectExportFrames(animation);
        animation.root()->markForDeletion();
        animation.sweep();
    } else {
        require(animation.sequences().empty() && animation.keyFrames().empty() && animation.snapshots().empty());
    }
    return 0;
}
