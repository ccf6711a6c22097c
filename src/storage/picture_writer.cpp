/*
 * Turns each job's source picture into JPEG files of exact sizes. Output sizes are validated
 * first. The source is then decoded once, through the JPEG codec with a decode-time reduction or
 * otherwise through the image library, and each output is resized and saved in turn.
 * writePictureJobs runs the jobs on threads that take indices from a shared atomic counter. The
 * first failure sets a flag that stops new jobs from being taken and keeps that failure's message.
 */
#include "storage/picture_writer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "codecs/picture_codecs.h"
#include "storage/image_library_reader.h"
#include "storage/picture_resampler.h"

namespace Vortiq {

using rotalux::RgbImage;
namespace codecs = rotalux::codecs;

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The library's message, prefixed with what failed unless it already names the file.
std::string failure(std::string_view what, const std::string& path, const std::string& message) {
    // A message that already contains the path is returned unchanged. Otherwise "cannot write",
    // "/o/a.jpg" and "disk full" give "cannot write /o/a.jpg: disk full", and an empty message
    // gives only "cannot write /o/a.jpg".
    if (message.find(path) != std::string::npos) return message;
    std::string text = std::string(what) + " " + path;
    return message.empty() ? text : text + ": " + message;
}

// Decodes at the strongest DCT-domain reduction that still covers every output, so the
// resampler only ever reduces and most of the decoding work is skipped for small outputs.
bool readSource(const PictureJob& job, RgbImage& picture, std::string* error) {
    // The largest width and largest height are taken separately, so the decode target covers every
    // output even when they come from different outputs.
    int32_t needWidth = 0, needHeight = 0;
    for (const PictureOutput& output : job.outputs) {
        needWidth = std::max(needWidth, output.width);
        needHeight = std::max(needHeight, output.height);
    }
    codecs::LoadResult loaded = codecs::loadJpegScaled(job.source, needWidth, needHeight, picture);
    if (loaded.ok()) return true;
    // The image library is tried only when the codec reports notAPicture, and it writes its own
    // message. Any other codec failure is reported with the codec's message.
    if (loaded.error == codecs::LoadError::notAPicture && readWithImageLibrary(job.source, picture, error))
        return true;
    if (loaded.error != codecs::LoadError::notAPicture)
        setError(error, failure("cannot read", job.source, loaded.message));
    return false;
}

}  // namespace

bool writePictureJob(const PictureJob& job, std::string* error) {
    for (const PictureOutput& output : job.outputs) {
        // Sizes are checked before anything is read, so a bad size fails without decoding; the
        // 64-bit product cannot overflow.
        if (output.width < 1 || output.height < 1 || output.width > codecs::kMaxPictureSide ||
            output.height > codecs::kMaxPictureSide ||
            int64_t{output.width} * output.height > codecs::kMaxPicturePixels) {
            setError(error, "cannot write " + output.path + ": the picture size " + std::to_string(output.width) +
                                " x " + std::to_string(output.height) + " is outside the limits");
            return false;
        }
    }
    try {
        RgbImage picture;
        if (!readSource(job, picture, error)) return false;
        for (const PictureOutput& output : job.outputs) {
            // An output at the decoded size is the decoded picture itself: no second copy
            // of a full-size picture per worker.
            RgbImage resized;
            if (picture.width == output.width && picture.height == output.height) {
                resized = picture;
            } else if (!resizePicture(picture, output.width, output.height, resized)) {
                setError(error, "cannot resize " + job.source + " to " + std::to_string(output.width) + " x " +
                                    std::to_string(output.height));
                return false;
            }
            std::string message;
            if (!codecs::saveJpeg(resized, output.path, output.quality, &message)) {
                setError(error, failure("cannot write", output.path, message));
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {  // memory exhausted by a huge picture
        setError(error, "cannot convert " + job.source + ": " + e.what());
        return false;
    }
}

bool writePictureJobs(const std::vector<PictureJob>& jobs, int threads, std::string* error) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string firstError;
    auto work = [&] {
        // The post-increment of the atomic gives each index to exactly one thread. The failed test
        // stops a thread from taking new jobs once any job has failed.
        for (size_t i = next++; i < jobs.size() && !failed; i = next++) {
            std::string message;
            // exchange returns the previous value, so only the first failing thread stores its
            // message.
            if (!writePictureJob(jobs[i], &message) && !failed.exchange(true)) {
                std::lock_guard lock(errorMutex);
                firstError = std::move(message);
            }
        }
    };
    // At least one worker and no more than there are jobs: 0 threads gives one worker, and 8
    // threads with 3 jobs gives three.
    size_t workerCount = std::clamp<size_t>(threads, 1, std::max<size_t>(jobs.size(), 1));
    {
        std::vector<std::jthread> workers;
        for (size_t w = 1; w < workerCount; ++w) workers.emplace_back(work);
        // The calling thread works too. Leaving the block joins the jthreads, so failed and
        // firstError are read only after every worker has finished.
        work();
    }
    if (failed) setError(error, firstError);
    return !failed;
}

}  // namespace Vortiq
