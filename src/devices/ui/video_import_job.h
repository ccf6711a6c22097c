#pragma once
// A video import on a worker thread: the selection dialog starts it, polls the newest
// extracted frame once a second and collects the result when finished. Destroying the job
// cancels a running import and waits for it. No Qt here.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "capture/video_import.h"
#include "core/frame_image.h"

namespace Vortiq {

class VideoImportJob {
public:
    VideoImportJob(std::string file, std::string picturesFolder, VideoImportOptions options);
    ~VideoImportJob();
    VideoImportJob(const VideoImportJob&) = delete;
    VideoImportJob& operator=(const VideoImportJob&) = delete;

    bool finished() const { return finished_.load(); }
    // Copies the newest frame the worker extracted since the last call; false when none.
    bool takeNewestFrame(rotalux::RgbImage& frame);
    // Waits for the worker; the result once finished.
    VideoImportResult takeResult();

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;  // guards newest_ and hasNewest_
    rotalux::RgbImage newest_;
    bool hasNewest_ = false;
    VideoImportResult result_;
    std::thread worker_;
};

}  // namespace Vortiq
