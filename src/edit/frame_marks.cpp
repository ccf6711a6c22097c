/*
 * Marks the key frames recorded beyond one turn for removal, sweeps the marked ones out of the
 * animation, and adds snapshot pictures as key frames after ordering their paths.
 */
#include "edit/frame_marks.h"

#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/key_frame_source.h"
#include "storage/picture_order.h"

namespace Vortiq {

size_t markFramesAfter(const KeyFrameSource& keyFrames, size_t chosenLast) {
    if (chosenLast == 0) return 0;
    size_t marked = 0;
    // Frames up to and including chosenLast stay: with chosenLast 3 among 6 key frames, indices 4
    // and 5 are marked and 2 is returned.
    for (size_t i = chosenLast + 1; i < keyFrames.size(); ++i) {
        keyFrames.at(i)->deleted = true;
        ++marked;
    }
    return marked;
}

void removeMarkedFrames(Animation& animation) { animation.sweep(); }

size_t addSnapshots(Animation& animation, std::vector<std::string> paths) {
    orderByTrailingNumbers(paths);
    for (std::string& path : paths) animation.addSnapshot(animation.makeKeyFrame(std::move(path), nullptr));
    return paths.size();
}

}  // namespace Vortiq
