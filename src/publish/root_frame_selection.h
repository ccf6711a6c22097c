#pragma once
// Choosing which root key frames a save contains: n of them, evenly spaced over the
// candidates (the root key frames not marked deleted).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/sequence.h"
#include "publish/save_types.h"

namespace Vortiq {

// What is wrong with a root count, with the string-table text that says so.
enum class RootCountProblem {
    none,
    tooFew,       // 239: the count is below 1
    tooMany,      // 240 (with the candidate count): more than were recorded
    noDirection,  // 241: an imported animation without the turntable's direction
};

struct RootCountRules {
    SaveType saveType = SaveType::flash;
    int inputType = 1;  // 1 camera, 2 import
};

// Only Flash and Pictures outputs limit the count; the direction is asked for only for
// those outputs of an imported animation.
RootCountProblem checkRootCount(const Sequence& root, int32_t count, const RootCountRules& rules);

// An animation of snapshots alone (no root key frame left, at least one snapshot) is saved
// only by the output that carries snapshots without a turn: the picture set with its data
// file. The others show the root turn, and there is none.
bool savesSnapshotsAlone(SaveType type);
// Why another output refuses such an animation, for the user.
std::string snapshotsAloneRefusal();

// Positions among candidateCount candidates for count frames: x = N / n, and for each i
// the rounded x·i when it stays below the next frame's truncated position (below N for
// the last), else the truncated x·i. 4 of 10 gives 0, 3, 5, 8. A count above N repeats
// positions; a count below 1 gives none.
std::vector<int32_t> evenlySpacedPositions(int32_t candidateCount, int32_t count);

// Clears the selected flag of every root key frame, then selects the candidates at the
// evenly spaced positions. With rules, a count that checkRootCount refuses returns false
// and changes nothing.
bool selectRootFrames(Sequence& root, int32_t count, std::optional<RootCountRules> validate = std::nullopt);

}  // namespace Vortiq
