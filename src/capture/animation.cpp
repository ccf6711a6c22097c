/*
 * Owns all sequences, key frames and snapshots through unique_ptr lists, while sequences and key
 * frames point at each other with raw pointers: a sequence lists its key frames, a key frame lists
 * its branch sequences, and a branch keeps its parent key frame. Deletion is mark and sweep:
 * markForDeletion and the deleted flags mark objects, then sweep extends the marks, removes raw
 * pointers to marked objects from the survivors and only then frees the marked owned objects.
 * Snapshots are kept in their own list, which sweep never touches. Key frames are numbered in
 * creation order from counter_ until reset.
 */
#include "capture/animation.h"

#include <algorithm>
#include <unordered_set>

#include "core/string_table.h"

namespace Vortiq {

namespace {

constexpr int kRootSequenceName = 151;  // "主动画"

template <typename T>
void eraseMarked(std::vector<T>& list) {
    // Destroying the unique_ptr frees the object, so any raw pointer still naming it must already
    // be gone.
    std::erase_if(list, [](const auto& item) { return item->deleted; });
}

}  // namespace

Animation::Animation(KeyFrameFolders folders) : folders_(std::move(folders)) {}

// A pointer identity scan, linear in the list size.
bool Animation::contains(const Sequence* sequence) const {
    return std::any_of(sequences_.begin(), sequences_.end(),
                       [sequence](const auto& owned) { return owned.get() == sequence; });
}

bool Animation::contains(const KeyFrame* keyFrame) const {
    auto same = [keyFrame](const auto& owned) { return owned.get() == keyFrame; };
    return std::any_of(keyFrames_.begin(), keyFrames_.end(), same) ||
           std::any_of(snapshots_.begin(), snapshots_.end(), same);
}

Sequence& Animation::createRootSequence() {
    auto root = std::make_unique<Sequence>();
    root->name = rotalux::loadString(kRootSequenceName);
    root->kind = Sequence::kTurntable;
    return addSequence(std::move(root));
}

Sequence& Animation::createBranch(KeyFrame& parent) {
    // The branch records its parent here, but nothing in this method adds it to
    // parent.subSequences.
    auto branch = std::make_unique<Sequence>(&parent);
    branch->kind = Sequence::kByHand;
    return addSequence(std::move(branch));
}

Sequence& Animation::addSequence(std::unique_ptr<Sequence> sequence) {
    sequences_.push_back(std::move(sequence));
    return *sequences_.back();
}

std::unique_ptr<KeyFrame> Animation::makeKeyFrame(const RgbImage& frame, Sequence* sequence) {
    // Numbers are never reused after a sweep, only after reset.
    return std::make_unique<KeyFrame>(frame, sequence, counter_++, folders_);
}

std::unique_ptr<KeyFrame> Animation::makeKeyFrame(std::string path, Sequence* sequence) {
    return std::make_unique<KeyFrame>(std::move(path), sequence, counter_++, folders_);
}

KeyFrame& Animation::addKeyFrame(std::unique_ptr<KeyFrame> keyFrame) {
    // The sequence gets a non-owning pointer; keyFrames_ keeps ownership.
    if (keyFrame->sequence != nullptr) keyFrame->sequence->keyFrames.push_back(keyFrame.get());
    keyFrames_.push_back(std::move(keyFrame));
    return *keyFrames_.back();
}

KeyFrame& Animation::addSnapshot(std::unique_ptr<KeyFrame> keyFrame) {
    keyFrame->snapshot = true;
    snapshots_.push_back(std::move(keyFrame));
    return *snapshots_.back();
}

void Animation::completeMarks() {
    // Marking a sequence reaches its key frames and their branches; a key frame marked on its
    // own (beyond the measured turn, after the chosen last frame) must take its branches
    // along, since a branch cannot hang on nothing.
    for (const auto& sequence : sequences_)
        if (sequence->deleted) sequence->markForDeletion();
    for (const auto& keyFrame : keyFrames_)
        if (keyFrame->deleted)
            for (Sequence* branch : keyFrame->subSequences) branch->markForDeletion();
}

// Must run before the erases in sweep, or surviving lists would keep pointers to freed objects.
// Marked objects are skipped because they are about to be destroyed anyway.
void Animation::forgetDestroyed() {
    for (const auto& sequence : sequences_) {
        if (sequence->deleted) continue;
        std::erase_if(sequence->keyFrames, [](const KeyFrame* k) { return k->deleted; });
    }
    for (const auto& keyFrame : keyFrames_) {
        if (keyFrame->deleted) continue;
        std::erase_if(keyFrame->subSequences, [](const Sequence* s) { return s->deleted; });
    }
}

void Animation::sweep() {
    completeMarks();
    forgetDestroyed();
    eraseMarked(keyFrames_);
    eraseMarked(sequences_);
}

void Animation::deleteSequence(Sequence& sequence) {
    sequence.markForDeletion();
    if (KeyFrame* parent = sequence.parentKeyFrame) std::erase(parent->subSequences, &sequence);
    sweep();
}

void Animation::clearSequence(Sequence& sequence) {
    // Marks the sequence with everything it reaches, then unmarks the sequence itself, so its key
    // frames and their branches are freed but the sequence stays, emptied.
    sequence.markForDeletion();
    sequence.deleted = false;
    sequence.keyFrames.clear();
    sweep();
}

void Animation::reset() {
    // counter_ returns to 0, so new key frames are numbered from 0 again.
    sequences_.clear();
    keyFrames_.clear();
    snapshots_.clear();
    counter_ = 0;
}

}  // namespace Vortiq
