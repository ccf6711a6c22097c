/*
 * Turns a running save job into ticks for the progress view. The total time is estimated from the
 * stored per-frame average; a non-empty compiler error file ends the save as failed, a finished
 * job with an existing output as succeeded, and success stores a new per-frame average.
 */
#include "publish/save_progress.h"

#include <algorithm>
#include <filesystem>

#include "core/paths.h"
#include "core/settings.h"
#include "storage/file_utilities.h"

namespace Vortiq {

namespace fs = std::filesystem;

namespace {

// The player sources of a single-file build are copied here while it compiles.
constexpr std::string_view kCompileWorkingFolder = "Vir3OZodudi";

bool pathExists(const std::string& path) {
    std::error_code error;
    // An empty path never counts as existing; a filesystem error counts as missing.
    return !path.empty() && fs::exists(path, error);
}

}  // namespace

int32_t saveFrameCount(const Animation& animation) {
    // Counted in 64 bits and clamped at 0: 12 key frames with 4 unselected root key frames give 8.
    int64_t count = static_cast<int64_t>(animation.keyFrames().size());
    if (const Sequence* root = animation.root())
        count -= std::count_if(root->keyFrames.begin(), root->keyFrames.end(),
                               [](const KeyFrame* keyFrame) { return !keyFrame->selected; });
    return static_cast<int32_t>(std::max<int64_t>(count, 0));
}

SaveProgress::SaveProgress(rotalux::Settings& settings, SaveType type, int32_t frameCount, std::string outputPath)
    : settings_(settings), section_(saveTypeSection(type)), outputPath_(std::move(outputPath)), frameCount_(frameCount) {
    int64_t average = settings_.getInt(section_, "AverageSaveTime", kDefaultAverageSaveTime);
    // With the default 1000 ms per frame and 30 frames the estimate is 30000 ms.
    estimatedTotal_ = average * frameCount_;
}

void SaveProgress::prepare() const {
    std::error_code ignored;
    fs::remove(settings_.compileErrorFile(), ignored);
}

int32_t SaveProgress::position(int64_t elapsedMs) const {
    if (estimatedTotal_ <= 0 || elapsedMs <= 0) return 0;
    // 15000 ms of a 30000 ms estimate gives 50; 40000 ms gives 133, capped at 95 until success
    // reports 100.
    int64_t percent = elapsedMs * 100 / estimatedTotal_;
    return static_cast<int32_t>(std::min<int64_t>(kMaxRunningPosition, percent));
}

void SaveProgress::recordSuccess(int64_t elapsedMs) const {
    if (frameCount_ <= 0) return;
    // 24000 ms over 30 frames stores 800.
    int64_t perFrame = std::clamp<int64_t>(elapsedMs / frameCount_, 0, INT32_MAX);
    settings_.setInt(section_, "AverageSaveTime", static_cast<int>(perFrame));
}

void SaveProgress::removeCompileWorkingCopy() const {
    deleteFolder(rotalux::joinPath(settings_.flashCompileFolder(), kCompileWorkingFolder));
}

SaveTick SaveProgress::poll(int64_t elapsedMs, SaveJob& job) {
    // Checked first, so a job failed by an earlier poll or by the thread stays failed on every
    // later poll.
    if (job.resultCode() != kSaveResultSuccess) return {SaveState::failed, 0};
    // The compiler's lines come first: a failed compile leaves the previous output in place,
    // which must not pass for this one.
    std::vector<std::string> lines;
    if (pathExists(settings_.compileErrorFile()) && readTextLines(settings_.compileErrorFile(), lines) &&
        !lines.empty()) {
        errorLines_ = std::move(lines);
        job.fail();
        removeCompileWorkingCopy();
        return {SaveState::failed, 0};
    }
    // A finished job whose output is missing is not failed: it keeps reporting running at up to
    // 95.
    if (job.finished() && pathExists(outputPath_)) {
        removeCompileWorkingCopy();
        recordSuccess(elapsedMs);
        return {SaveState::succeeded, 100};
    }
    return {SaveState::running, position(elapsedMs)};
}

std::string SaveProgress::errorText() const {
    std::string text;
    // Every line gets CR LF, the last one included.
    for (const std::string& line : errorLines_) text += line + "\r\n";
    return text;
}

}  // namespace Vortiq
