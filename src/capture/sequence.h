#pragma once
// A run of key frames: the root sequence is one turn of the object; a branch hangs on one
// key frame of the root and is entered from it by a trigger inside an active zone.
// A sequence does not own its key frames; the Animation owns both.

#include <cstdint>
#include <string>
#include <vector>

namespace Vortiq {

class KeyFrame;

struct Zone {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Zone&, const Zone&) = default;
};

class Sequence {
public:
    // How a sequence is recorded.
    static constexpr int32_t kTurntable = 1;
    static constexpr int32_t kByHand = 2;

    // Triggers of a hand-recorded sequence (0 = not chosen yet).
    static constexpr int32_t kTriggerLeft = 1;
    static constexpr int32_t kTriggerRight = 2;
    static constexpr int32_t kTriggerUp = 3;
    static constexpr int32_t kTriggerDown = 4;
    static constexpr int32_t kTriggerClick = 5;
    // Turning directions of a turntable sequence, also kept in triggerType.
    static constexpr int32_t kClockwise = 1;
    static constexpr int32_t kCounterClockwise = 2;

    // A branch (parent not null) is appended to the parent's subSequences.
    explicit Sequence(KeyFrame* parent = nullptr);
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Marks the sequence, its key frames and, through them, every branch hanging on them.
    void markForDeletion();
    // The key frames whose deleted mark is clear, in order.
    std::vector<KeyFrame*> outputKeyFrames() const;

    KeyFrame* parentKeyFrame = nullptr;
    std::vector<KeyFrame*> keyFrames;
    std::string name;
    Zone zone;
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    int32_t triggerType = 0;
    int32_t index = 0;
    bool deleted = false;
    int32_t kind = 0;
};

}  // namespace Vortiq
