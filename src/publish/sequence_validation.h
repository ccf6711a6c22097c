#pragma once
// The checks a save runs over every sequence before it writes anything: recorded, named,
// with an active zone when it hangs from a key frame, and with its trigger or direction.

#include <optional>
#include <string>

#include "capture/animation.h"

namespace Vortiq {

struct SequenceProblem {
    Sequence* sequence = nullptr;  // the sequence to select in the window
    std::string message;           // the warning to show
};

// The first sequence, in order, that cannot be saved; nullopt when all can.
std::optional<SequenceProblem> findUnsavableSequence(const Animation& animation);

}  // namespace Vortiq
