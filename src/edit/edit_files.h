#pragma once
// The working files of a key frame while it is edited. A key frame's own picture is never
// written: an editing dialog writes its result for one key frame to `editTempPath`, and OK
// copies that over `editedPath`, which from then on is the key frame's current picture.

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Vortiq {

class KeyFrame;

bool pictureFileExists(const std::string& path);

// What a dialog does when it opens: the results of earlier openings are discarded (temp
// files deleted). With resetAdjustments the adjustments return to zero and nothing is
// pending, so an adjustment applied by an earlier OK is never applied a second time.
void beginEditing(std::span<KeyFrame* const> keyFrames, bool resetAdjustments);

// The picture an editor of this opening works on: its own result when it has one, else the
// key frame's current picture.
std::string workingPicturePath(const KeyFrame& keyFrame);

// Copies editTempPath over editedPath through a temporary file renamed into place, so a
// failure (full disk, read-only folder) leaves the edited picture as it was. False with a
// message naming the key frame.
bool commitTemporaryPicture(const KeyFrame& keyFrame, std::string* error);

// The OK of a dialog: commits every key frame that has a temporary picture. Key frames
// whose copy failed keep their pending flag and their old edited picture; the messages of
// the failures are joined in *error.
struct CommitSummary {
    int committed = 0;
    std::vector<KeyFrame*> failed;
    std::string error;
    bool ok() const { return failed.empty(); }
};
CommitSummary commitTemporaryPictures(std::span<KeyFrame* const> keyFrames);

// OK of a dialog that marks the key frames it changed pending: every pending key frame
// without a temporary picture gets one from writeTemporary (on the machine's cores), then
// all are committed at once; afterwards each is back to no adjustment and nothing pending.
// False with the first failure in *error, every edited picture then as it was.
using TemporaryPictureWriter = std::function<bool(const KeyFrame&, std::string*)>;
bool commitPendingEdits(std::span<KeyFrame* const> keyFrames, const TemporaryPictureWriter& writeTemporary,
                        std::string* error);

}  // namespace Vortiq
