#pragma once
// The progress of a save as the progress view shows it: an estimate from the time earlier
// saves needed per frame, the outcome read from the save job once a second, and the time
// per frame learnt anew after each successful save.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/animation.h"
#include "publish/save_job.h"
#include "publish/save_types.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// The frames a save writes, for the estimate: the key frames (snapshots not counted)
// minus the unselected key frames of the root sequence.
int32_t saveFrameCount(const Animation& animation);

enum class SaveState { running, succeeded, failed };

struct SaveTick {
    SaveState state = SaveState::running;
    int32_t position = 0;  // 0 to 100
};

class SaveProgress {
public:
    static constexpr int32_t kDefaultAverageSaveTime = 1000;  // ms per frame
    static constexpr int32_t kMaxRunningPosition = 95;

    // Reads AverageSaveTime from the type's section.
    SaveProgress(rotalux::Settings& settings, SaveType type, int32_t frameCount, std::string outputPath);

    int32_t frameCount() const { return frameCount_; }
    int64_t estimatedTotal() const { return estimatedTotal_; }

    // Deletes the compiler's error file of an earlier save, so only this save's compile can
    // fail it. Call before starting the job.
    void prepare() const;

    // One poll of the running save, elapsedMs after its start:
    // - a failure result code ends it as failed;
    // - a finished job whose output exists ends it as succeeded: the compile folder's
    //   working copy is removed and the time per frame is recorded;
    // - lines in the compiler's error file end it as failed (the job is marked failed and
    //   the lines are kept for the message);
    // - otherwise the position is elapsed / estimate, at most 95 (0 without an estimate).
    SaveTick poll(int64_t elapsedMs, SaveJob& job);

    // Position while running: min(95, trunc(elapsed / estimate × 100)).
    int32_t position(int64_t elapsedMs) const;
    // Writes AverageSaveTime = trunc(elapsed / frame count); with no frames the stored
    // value is kept, since a time per frame is then undefined.
    void recordSuccess(int64_t elapsedMs) const;

    // The compiler's error lines, each followed by CR LF.
    std::string errorText() const;

private:
    void removeCompileWorkingCopy() const;

    rotalux::Settings& settings_;
    std::string section_;
    std::string outputPath_;
    int32_t frameCount_ = 0;
    int64_t estimatedTotal_ = 0;
    std::vector<std::string> errorLines_;
};

}  // namespace Vortiq
