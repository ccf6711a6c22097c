#pragma once
// A read-only list of key frames, as the preview dialog walks it.

#include <cstddef>
#include <vector>

namespace Vortiq {

class KeyFrame;

class KeyFrameSource {
public:
    virtual ~KeyFrameSource() = default;
    // Null when index is not below size().
    virtual KeyFrame* at(size_t index) const = 0;
    virtual size_t size() const = 0;
    virtual bool empty() const { return size() == 0; }
};

// Over a sequence's key-frame list, without copying it; the list must outlive the source.
class ArrayKeyFrameSource final : public KeyFrameSource {
public:
    explicit ArrayKeyFrameSource(const std::vector<KeyFrame*>& keyFrames) : keyFrames_(keyFrames) {}
    KeyFrame* at(size_t index) const override { return index < keyFrames_.size() ? keyFrames_[index] : nullptr; }
    size_t size() const override { return keyFrames_.size(); }

private:
    const std::vector<KeyFrame*>& keyFrames_;
};

}  // namespace Vortiq
