/*
 * Reads a video in one pass and writes a JPEG picture every framesPerPicture frames, starting with
 * frame 0. importVideo opens the reader and makes sure the folder exists, then runs a VideoImport
 * whose run loop alternates savePicture and advance until the video ends. With autoRemove every
 * frame in between is decoded and compared with a kept copy of frame 0; the picture count at the
 * most alike frame becomes the cut. Write failures and cancellation delete every picture already
 * written, and each failure path builds its result through failure().
 */
#include "capture/video_import.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <exception>
#include <system_error>

#include "capture/frame_analyser.h"
#include "capture/video_reader.h"
#include "core/string_table.h"

namespace Vortiq {
namespace {

// String-table number of the text every failed import shows; the reason goes after it.
constexpr int32_t kImportFailedText = 287;
// Pictures in the list before frames are compared with the first one: the first views of
// a turn naturally resemble the start and must not end it.
constexpr size_t kPicturesBeforeComparing = 8;

// Deletes the files from index keep onward, ignoring errors such as a missing file, then shrinks
// the list; a keep beyond the size changes nothing because of the min.
void removePictures(std::vector<std::string>& pictures, size_t keep) {
    for (size_t i = keep; i < pictures.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(pictures[i], ignored);
    }
    pictures.resize(std::min(keep, pictures.size()));
}

// The reason goes on its own line only when non-empty, so an empty reason leaves the bare table
// text.
VideoImportResult failure(VideoImportStatus status, const std::string& reason,
                          std::vector<std::string> pictures = {}) {
    VideoImportResult result;
    result.status = status;
    result.pictures = std::move(pictures);
    result.messageNumber = kImportFailedText;
    result.reason = reason;
    result.message = rotalux::loadString(kImportFailedText);
    if (!reason.empty()) result.message += "\n" + reason;
    return result;
}

// One pass over the video. The turn search runs only with auto-remove, which needs every
// frame decoded; without it the skipped frames are only grabbed, not decoded.
class VideoImport {
public:
    VideoImport(VideoReader& reader, std::string folder, const VideoImportOptions& options,
                const std::function<void(const ImportProgress&)>& progress,
                const std::atomic<bool>* cancel)
        : reader_(reader), folder_(std::move(folder)), options_(options), progress_(progress),
          cancel_(cancel) {
        // A zero or negative setting is raised to 1, so every advance moves at least one frame and
        // the loop cannot stall.
        framesPerPicture_ = std::max<int32_t>(1, options.framesPerPicture);
    }

    VideoImportResult run() {
        if (!readFrame()) return failure(VideoImportStatus::CannotOpen, "no frame of the video could be read");
        if (options_.autoRemove) {
            // A copy is needed because current_ is overwritten by each later frame.
            first_ = rotalux::RgbImage(current_.width, current_.height);
            rotalux::copy(current_, first_);
        }
        while (true) {
            if (cancelled()) return cancelResult();
            // Saving before advancing makes frame 0 picture 0.
            if (!savePicture()) {
                // A half-finished import is of no use to anyone: its pictures go again.
                const std::string reason = "cannot write the picture " + folder_ + "/" +
                                           std::to_string(pictures_.size()) + ".jpg";
                removePictures(pictures_, 0);
                return failure(VideoImportStatus::WriteFailed, reason);
            }
            if (!advance()) break;
        }
        // advance also returns false when cancelled, so the loop's exit does not by itself mean
        // the video ended.
        if (cancelled()) return cancelResult();
        VideoImportResult result;
        result.picturesExtracted = static_cast<int32_t>(pictures_.size());
        // keptPictures_ stays 0 when no comparison ran, which deletes every picture.
        if (options_.autoRemove) removePictures(pictures_, keptPictures_);
        result.pictures = std::move(pictures_);
        return result;
    }

private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }

    VideoImportResult cancelResult() {
        removePictures(pictures_, 0);
        VideoImportResult result;
        result.status = VideoImportStatus::Cancelled;
        return result;
    }

    bool readFrame() {
        if (!reader_.grab()) return false;
        ++framesRead_;
        return retrieveFrame(reader_, current_);
    }

    // Moves to the frame of the next picture; false when the video ends first.
    bool advance() {
        if (!options_.autoRemove) {
            for (int32_t i = 0; i < framesPerPicture_; ++i) {
                // Only the last grab of each step is retrieved, so skipped frames cost no
                // decoding.
                if (cancelled() || !reader_.grab()) return false;
                ++framesRead_;
            }
            return retrieveFrame(reader_, current_);
        }
        for (int32_t i = 0; i < framesPerPicture_; ++i) {
            // readFrame decodes every frame here so each can be compared, not only the saved ones.
            if (cancelled() || !readFrame()) return false;
            compareWithFirst();
        }
        return true;
    }

    void compareWithFirst() {
        // With the default of 8, comparing starts once nine pictures are saved; frames whose size
        // differs from the first are never compared.
        if (pictures_.size() <= kPicturesBeforeComparing || current_.size() != first_.size()) return;
        long double difference = FrameAnalyser::totalDifference(current_, first_);
        // Strict less-than keeps the earliest of equally close frames; the 1e18 start is replaced
        // by the first difference below it.
        if (difference < smallestDifference_) {
            smallestDifference_ = difference;
            // The count is the pictures saved before this frame: with 30 frames per picture, a
            // best match read between pictures 39 and 40 keeps 40 pictures, 0 to 39.
            keptPictures_ = pictures_.size();
        }
    }

    bool savePicture() {
        // Naming by the current count keeps file names equal to list indices.
        std::string path = folder_ + "/" + std::to_string(pictures_.size()) + ".jpg";
        if (!writeJpegPicture(current_, path)) return false;
        pictures_.push_back(std::move(path));
        reportProgress();
        return true;
    }

    void reportProgress() {
        if (!progress_) return;
        ImportProgress report;
        report.framesRead = framesRead_;
        report.picturesSaved = static_cast<int32_t>(pictures_.size());
        auto now = std::chrono::steady_clock::now();
        // lastPreview_ starts at the clock's epoch, and the first picture always carries a
        // preview; later ones only once the interval has passed.
        if (pictures_.size() == 1 || now - lastPreview_ >= std::chrono::milliseconds(options_.previewIntervalMs)) {
            report.frame = rotalux::RgbImage(current_.width, current_.height);
            rotalux::copy(current_, report.frame);
            lastPreview_ = now;
        }
        progress_(report);
    }

    VideoReader& reader_;
    std::string folder_;
    const VideoImportOptions& options_;
    const std::function<void(const ImportProgress&)>& progress_;
    const std::atomic<bool>* cancel_;
    int32_t framesPerPicture_;
    rotalux::RgbImage current_;
    rotalux::RgbImage first_;
    std::vector<std::string> pictures_;
    int64_t framesRead_ = 0;
    long double smallestDifference_ = 1e18L;
    size_t keptPictures_ = 0;
    std::chrono::steady_clock::time_point lastPreview_{};
};

}  // namespace

VideoImportOptions VideoImportOptions::fromSettings(const rotalux::Settings& settings) {
    VideoImportOptions options;
    options.framesPerPicture = settings.getInt("App", "FramesPerPicture", 30);
    options.autoRemove = settings.getBool("App", "AutoRemove", true);
    return options;
}

VideoImportResult importVideo(const std::string& file, const std::string& picturesFolder,
                              const VideoImportOptions& options,
                              const std::function<void(const ImportProgress&)>& progress,
                              const std::atomic<bool>* cancel) {
    std::string reason;
    std::unique_ptr<VideoReader> reader = openVideoReader(file, &reason);
    if (!reader) return failure(VideoImportStatus::CannotOpen, reason);
    if (!rotalux::Settings::ensureDirectory(picturesFolder))
        return failure(VideoImportStatus::WriteFailed, "cannot create the folder " + picturesFolder);
    try {
        // The temporary VideoImport lives to the end of this statement, so its references to
        // options and progress stay valid during run.
        return VideoImport(*reader, picturesFolder, options, progress, cancel).run();
    } catch (const std::exception& e) {
        // A decoder fault or a frame too large for memory ends the import as unreadable.
        return failure(VideoImportStatus::CannotOpen, std::string("the video cannot be decoded: ") + e.what());
    }
}

}  // namespace Vortiq
