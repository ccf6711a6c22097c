#pragma once
// A source that takes key-frame pictures asynchronously (a camera downloading photographs)
// implements this beside VideoSource, so the engine's reset can throw away the pictures of
// the animation it destroys.

namespace Vortiq {

class PendingPictures {
public:
    virtual ~PendingPictures() = default;
    virtual void discardPendingPictures() = 0;
};

}  // namespace Vortiq
