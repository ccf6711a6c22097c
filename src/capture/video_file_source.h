#pragma once
// Plays a video file as if it were a live camera: frames come at the file's frame rate on
// the injected clock (in real time on a real clock, one frame interval per grab on a manual
// clock), so the capture engine can be run on a recorded turn.
//
// The end of the file is not a device failure: grabFrame then returns false, hasEnded()
// turns true and the error record is left alone, so the engine can tell the two apart.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/frame_pacer.h"
#include "capture/video_reader.h"
#include "capture/video_source.h"

namespace Vortiq {

class VideoFileSource final : public VideoSource {
public:
    // Opens the file at once; isReady() tells whether that worked.
    explicit VideoFileSource(std::string file, rotalux::Clock& clock = rotalux::RealClock::shared());
    ~VideoFileSource() override;

    std::string openFailureHint() override;
    // Starts playing from the first frame.
    bool open() override;
    bool isReady() override;
    void close() override;
    bool deviceName(std::string& name) override;
    // A file has one frame size: true only for that size.
    bool setFrameSize(int32_t width, int32_t height) override;
    bool grabFrame() override;
    bool savePicture(const std::string& path) override;
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;
    bool hasEnded() const override { return ended_; }

    double frameIntervalMs() const { return pacer_.intervalMs(); }
    // Index in the file of the frame in currentFrame(), -1 before the first grab.
    int64_t currentFrameIndex() const { return frameIndex_; }

private:
    // Grabs up to the frame with this index and decodes it; false at the end of the file.
    bool decodeFrame(int64_t index);

    std::string file_;
    std::unique_ptr<VideoReader> reader_;
    FramePacer pacer_;
    int64_t frameIndex_ = -1;
    int64_t decodedIndex_ = -1;
    bool ended_ = false;
    bool lastGrabSucceeded_ = false;
};

}  // namespace Vortiq
