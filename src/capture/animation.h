#pragma once
// The animation model and its ownership: every sequence, every key frame (in creation order
// across all sequences) and every snapshot lives here, and the key-frame counter that numbers
// their picture files. Pointers handed out stay valid until reset(), a sweep that destroys
// the object, or the Animation's end. Not thread-safe: the capture engine uses it on its
// thread, everyone else only while the engine is paused.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/key_frame.h"
#include "capture/sequence.h"

namespace Vortiq {

class Animation {
public:
    explicit Animation(KeyFrameFolders folders);
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const std::vector<std::unique_ptr<Sequence>>& sequences() const { return sequences_; }
    const std::vector<std::unique_ptr<KeyFrame>>& keyFrames() const { return keyFrames_; }
    const std::vector<std::unique_ptr<KeyFrame>>& snapshots() const { return snapshots_; }
    // The first sequence, or null when there is none.
    Sequence* root() const { return sequences_.empty() ? nullptr : sequences_.front().get(); }
    bool contains(const Sequence* sequence) const;
    bool contains(const KeyFrame* keyFrame) const;

    // The number the next key frame's files will carry.
    int32_t nextKeyFrameNumber() const { return counter_; }
    const KeyFrameFolders& folders() const { return folders_; }

    // Appends the root sequence: no parent, named "主动画", kind turntable, no trigger.
    Sequence& createRootSequence();
    // Appends a branch hanging on parent (a key frame of the root), recorded by hand.
    Sequence& createBranch(KeyFrame& parent);
    // Appends a sequence made by a loader (kind and name are the caller's).
    Sequence& addSequence(std::unique_ptr<Sequence> sequence);

    // Key frames numbered by the counter; not yet part of the model, so a key frame whose
    // picture cannot be stored can simply be dropped.
    std::unique_ptr<KeyFrame> makeKeyFrame(const RgbImage& frame, Sequence* sequence);
    std::unique_ptr<KeyFrame> makeKeyFrame(std::string path, Sequence* sequence);
    // Takes ownership and appends the key frame to its sequence (when it has one) and to the
    // key-frame list.
    KeyFrame& addKeyFrame(std::unique_ptr<KeyFrame> keyFrame);
    // Takes ownership of a product snapshot (its snapshot flag is set here).
    KeyFrame& addSnapshot(std::unique_ptr<KeyFrame> keyFrame);

    // Destroys every marked key frame and every marked sequence. Marks are completed first
    // (a marked key frame takes its branches along, a marked sequence its key frames), and
    // survivors forget the destroyed objects, so no list keeps a dangling pointer.
    void sweep();
    // Marks the sequence, detaches it from its parent key frame and sweeps.
    void deleteSequence(Sequence& sequence);
    // Destroys the sequence's key frames and every branch hanging on them; the sequence
    // itself stays, empty, for re-recording.
    void clearSequence(Sequence& sequence);
    // Destroys everything and sets the key-frame counter back to 0.
    void reset();

private:
    void completeMarks();
    void forgetDestroyed();

    KeyFrameFolders folders_;
    int32_t counter_ = 0;
    std::vector<std::unique_ptr<Sequence>> sequences_;
    std::vector<std::unique_ptr<KeyFrame>> keyFrames_;
    std::vector<std::unique_ptr<KeyFrame>> snapshots_;
};

}  // namespace Vortiq
