#pragma once
// Turns a video file into numbered pictures ("<folder>/<n>.jpg", one every
// framesPerPicture frames) and, with auto-remove, keeps exactly one turn of the object:
// the pictures after the moment the object looked most like its first frame are dropped.
// Runs on the caller's thread; a dialog runs it on a worker and polls the progress.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "core/settings.h"

namespace Vortiq {

struct VideoImportOptions {
    int32_t framesPerPicture = 30;
    bool autoRemove = true;
    // The progress carries a copy of the frame at most this often (a preview is shown
    // about once a second; copying every frame would slow the import down).
    uint32_t previewIntervalMs = 250;

    // App/FramesPerPicture (30) and App/AutoRemove (true).
    static VideoImportOptions fromSettings(const rotalux::Settings& settings);
};

struct ImportProgress {
    int64_t framesRead = 0;
    int32_t picturesSaved = 0;
    // The frame just saved as a picture, or empty when no preview is due.
    rotalux::RgbImage frame;
};

enum class VideoImportStatus {
    Done,         // pictures holds the result (possibly empty: see importVideo)
    CannotOpen,   // the file could not be opened or holds no readable frame
    WriteFailed,  // a picture could not be written; those written before are removed again
    Cancelled,    // stopped on request; the pictures written are removed again
};

struct VideoImportResult {
    VideoImportStatus status = VideoImportStatus::Done;
    std::vector<std::string> pictures;
    // String-table number of the message for the user (287 "动画导入失败!"), 0 for none,
    // and its text followed, on a line of its own, by the reason.
    int32_t messageNumber = 0;
    std::string message;
    // Why the import failed ("the file is empty", "not a regular file", ...), empty on success.
    std::string reason;
    // Pictures taken from the video before the one-turn cut (pictures.size() after it).
    int32_t picturesExtracted = 0;

    bool ok() const { return status == VideoImportStatus::Done; }
};

// Extracts frames 0, N, 2N, ... of the video as pictures 0.jpg, 1.jpg, ... in
// picturesFolder (created when missing). With autoRemove, every frame after the ninth
// picture is compared with the first frame (the weighted total difference) and the list is
// cut back to the number of pictures it held when the most alike frame was read (first
// occurrence wins ties); a video that ends before any such comparison yields no pictures.
// Pictures cut off are deleted from the folder too. progress (may be empty) is called
// after every saved picture; cancel (may be null) is polled for every frame.
VideoImportResult importVideo(const std::string& file, const std::string& picturesFolder,
                              const VideoImportOptions& options,
                              const std::function<void(const ImportProgress&)>& progress = {},
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace Vortiq
