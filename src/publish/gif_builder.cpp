/*
 * Turns a sequence's selected pictures into one animated GIF. The size and delay come from
 * settings, and frames are filtered in sequence order. The pictures are read on two threads, the
 * calling one and one more. Each is decoded, resized to the exact size and optionally stamped with
 * a logo before all frames go to writeAnimatedGif. The first failure stops further reading, and
 * its message becomes the result's error.
 */
#include "publish/gif_builder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "publish/logo_overlay.h"
#include "storage/image_library_reader.h"
#include "storage/picture_resampler.h"

namespace Vortiq {

using rotalux::RgbImage;
namespace codecs = rotalux::codecs;

namespace {

constexpr std::string_view kSection = "GIF";
// The calling thread is one reader, so kReaderThreads - 1 extra threads are started.
constexpr int kReaderThreads = 2;

// Decodes at the strongest JPEG reduction that still covers the frame, then resamples to
// the exact size.
bool readFrame(const std::string& path, const GifOptions& options, RgbImage& frame, std::string& error) {
    RgbImage picture;
    const codecs::LoadResult loaded = codecs::loadJpegScaled(path, options.width, options.height, picture);
    if (!loaded.ok()) {
        // Only a file that is not a JPEG goes to the image library; a JPEG that fails to decode is
        // reported at once.
        if (loaded.error != codecs::LoadError::notAPicture) {
            error = "cannot read " + path + ": " + loaded.message;
            return false;
        }
        std::string message;
        if (!readWithImageLibrary(path, picture, &message)) {
            error = "cannot read " + path + (message.empty() ? "" : ": " + message);
            return false;
        }
    }
    // Every frame ends at exactly width x height, so all frames share one size.
    if (!resizePicture(picture, options.width, options.height, frame)) {
        error = "cannot resize " + path;
        return false;
    }
    return true;
}

}  // namespace

GifOptions GifOptions::fromSettings(const rotalux::Settings& settings, std::string outputPath) {
    GifOptions options;
    options.outputPath = std::move(outputPath);
    options.width = rotalux::setting::imageWidth(kSection).read(settings);
    options.height = rotalux::setting::imageHeight(kSection).read(settings);
    options.delayMs = settings.getInt(kSection, "Delay", kDefaultDelayMs);
    return options;
}

std::vector<KeyFrame*> gifFrames(const Sequence& root) {
    std::vector<KeyFrame*> frames;
    // Skips null, unselected and deleted key frames and keeps the sequence's order.
    for (KeyFrame* keyFrame : root.keyFrames)
        if (keyFrame && keyFrame->selected && !keyFrame->deleted) frames.push_back(keyFrame);
    return frames;
}

GifBuildResult publishGif(const GifOptions& options, const std::vector<KeyFrame*>& frames,
                          const LogoOverlay* stamper) {
    std::vector<std::string> paths;
    paths.reserve(frames.size());
    for (const KeyFrame* keyFrame : frames) paths.push_back(keyFrame->currentPicturePath());
    return publishGif(options, paths, stamper);
}

GifBuildResult publishGif(const GifOptions& options, const std::vector<std::string>& picturePaths,
                          const LogoOverlay* stamper) {
    GifBuildResult result;
    if (picturePaths.empty()) {
        result.error = "no frames to write";
        return result;
    }
    // GIF stores its screen size in 16-bit fields, hence the 65535 limit.
    if (options.width <= 0 || options.height <= 0 || options.width > 65535 || options.height > 65535) {
        result.error = "invalid GIF size " + std::to_string(options.width) + " x " + std::to_string(options.height);
        return result;
    }

    // Pre-sized so each thread writes only its own slot and the frames need no lock.
    std::vector<RgbImage> frames(picturePaths.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    auto work = [&] {
        // The atomic next++ gives each index to exactly one thread. Once a failure is flagged, no
        // new frames are claimed, though frames already claimed finish.
        for (size_t i = next++; i < frames.size() && !failed; i = next++) {
            std::string error;
            bool ok = false;
            try {
                ok = readFrame(picturePaths[i], options, frames[i], error);
                if (ok && stamper) stamper->StampFrame(frames[i]);
            } catch (const std::exception& e) {  // memory exhausted by a huge picture
                error = "cannot read " + picturePaths[i] + ": " + e.what();
            }
            // exchange lets only the first failing frame record its message.
            if (!ok && !failed.exchange(true)) {
                std::lock_guard lock(errorMutex);
                result.error = error;
            }
        }
    };
    {
        // The jthreads join at the end of this block, so every read has finished before failed and
        // frames are used.
        std::vector<std::jthread> workers;
        for (int t = 1; t < kReaderThreads; ++t) workers.emplace_back(work);
        work();
    }
    if (failed) return result;

    GifEncoding encoding = options.encoding;
    // -1 passes through unchanged; otherwise milliseconds become hundredths, rounded down: 75 ms
    // gives 7.
    encoding.delayHundredths = options.delayMs == -1 ? -1 : options.delayMs / 10;
    const GifEncodeResult written = writeAnimatedGif(frames, encoding, options.outputPath);
    result.ok = written.ok;
    result.error = written.error;
    result.fileSize = written.fileSize;
    result.frameCount = static_cast<int32_t>(frames.size());
    return result;
}

GifBuildResult buildGif(rotalux::Settings& settings, const Sequence& root, const std::string& outputPath) {
    const GifOptions options = GifOptions::fromSettings(settings, outputPath);
    LogoOverlay stamper(settings);
    // The logo is set up for the output size before any frame is stamped.
    stamper.LoadLogoSettings(options.height, options.width);
    return publishGif(options, gifFrames(root), &stamper);
}

}  // namespace Vortiq
