/*
 * Runs one video import on a worker thread started by the constructor. The progress callback
 * copies each non-empty frame into newest_ under the mutex, and takeNewestFrame hands it over
 * once. finished_ is set only after result_ is written. The destructor sets cancel_, which
 * importVideo receives, and joins.
 */
#include "devices/ui/video_import_job.h"

#include <utility>

namespace Vortiq {

VideoImportJob::VideoImportJob(std::string file, std::string picturesFolder, VideoImportOptions options) {
    worker_ = std::thread([this, file = std::move(file), folder = std::move(picturesFolder), options] {
        auto progress = [this](const ImportProgress& step) {
            if (step.frame.empty()) return;
            std::lock_guard lock(mutex_);
            newest_.resize(step.frame.width, step.frame.height);
            rotalux::copy(step.frame, newest_);
            hasNewest_ = true;
        };
        result_ = importVideo(file, folder, options, progress, &cancel_);
        finished_.store(true);
    });
}

VideoImportJob::~VideoImportJob() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

bool VideoImportJob::takeNewestFrame(rotalux::RgbImage& frame) {
    std::lock_guard lock(mutex_);
    if (!hasNewest_) return false;
    frame.resize(newest_.width, newest_.height);
    rotalux::copy(newest_, frame);
    hasNewest_ = false;
    return true;
}

VideoImportResult VideoImportJob::takeResult() {
    // Joins first so result_ is complete; the result is moved out, so only the first call gets it.
    if (worker_.joinable()) worker_.join();
    return std::move(result_);
}

}  // namespace Vortiq
