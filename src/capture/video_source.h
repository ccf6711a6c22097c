#pragma once
// The frame source contract: every device (camera, webcam, demo turntable, video file)
// delivers frames through grabFrame and pictures through savePicture, and hands frames to
// its viewer through a two-buffer protocol so the viewer never sees a buffer being written.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/frame_image.h"
#include "core/message_sink.h"
#include "core/settings.h"

namespace Vortiq {

using rotalux::RgbImage;

class VideoSource {
public:
    static constexpr int32_t kCanonDeviceId = 1000;
    static constexpr int32_t kNikonDeviceId = 2000;
    // Sources that are not devices; above the webcam indices 0 to 19.
    static constexpr int32_t kDemoTurntableDeviceId = 3000;
    static constexpr int32_t kVideoFileDeviceId = 4000;
    // Error record values of VideoSource/Error.
    static constexpr int32_t kErrorNoFrame = 244;
    static constexpr int32_t kErrorSavePicture = -268435455;
    static constexpr int32_t kErrorAutofocus = 36097;
    static constexpr int32_t kErrorCameraRead = -1;

    // The clock paces the viewer hand-over (and, for simulated sources, the frames).
    explicit VideoSource(int32_t deviceId, rotalux::Clock& clock = rotalux::RealClock::shared());
    virtual ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // 0
    virtual std::string openFailureHint() = 0;
    // 1: empty means no advice.
    virtual std::string tooFewPicturesAdvice() { return {}; }
    // 2
    virtual bool open() = 0;
    // 3
    virtual bool isReady() = 0;
    // 4
    virtual void close() {}
    // 5
    virtual bool deviceName(std::string& name) = 0;
    // 6
    virtual bool setFrameSize(int32_t width, int32_t height);
    // 7
    virtual std::pair<int32_t, int32_t> frameSize() { return {width_, height_}; }
    // 8: waits for the next frame and makes it currentFrame(); false (with the error
    // record written) when no frame can be had.
    virtual bool grabFrame() = 0;
    // 9
    virtual bool savePicture(const std::string& path) = 0;
    // 10: 0 all on disk, 1 a download failed, 2 still arriving.
    virtual int completePictures() { return 0; }
    // 11: empty on success, else a message for the user.
    virtual std::string showDeviceSettings() { return {}; }
    // 12
    virtual void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) = 0;

    // True when the source has no more frames by nature (the end of a video file), as
    // opposed to a device failure. Live devices never end.
    virtual bool hasEnded() const { return false; }

    int32_t deviceId() const { return deviceId_; }
    int32_t state() const { return state_; }
    int32_t keyFrameMode() const { return keyFrameMode_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The newest frame, valid after a successful grabFrame; read by the engine thread.
    const RgbImage* currentFrame() const { return currentFrame_; }
    // The frame the viewer may draw; null until the first hand-over.
    const RgbImage* displayedFrame() const { return displayedFrame_.load(); }

    // Viewer hand-shake (viewer side): draw displayedFrame() after WM_NEW_PREVIEW_FRAME,
    // then call setViewerReady().
    void setViewer(rotalux::MessageSink* viewer) { viewer_.store(viewer); }
    rotalux::MessageSink* viewer() const { return viewer_.load(); }
    void setViewerReady() { viewerReady_.store(true); }
    bool viewerReady() const { return viewerReady_.load(); }
    bool frameReady() const { return frameReady_.load(); }
    void clearFrameReady() { frameReady_.store(false); }
    int32_t refreshPeriod() const { return refreshPeriod_; }

    rotalux::Clock& clock() { return clock_; }

protected:
    // Buffer protocol, step 1 and 2: the buffer that is not being displayed, sized to the
    // current frame size; the caller fills it with the new frame's pixels.
    RgbImage& beginFrame();
    // Step 3 and 4: hands the frame to the viewer when it is ready and the refresh period
    // has passed. Returns true.
    bool finishFrame();
    // Records VideoSource/Error and returns false, for failing grabs and saves.
    bool recordError(int32_t code);
    // savePicture of preview sources: currentFrame() as a JPEG file; on failure records
    // kErrorSavePicture and returns false.
    bool saveCurrentFrame(const std::string& path);
    void postToViewer(int32_t message);

    rotalux::Settings& settings_;
    int32_t deviceId_;
    int32_t state_ = 1;
    int32_t keyFrameMode_ = 2;
    int32_t width_ = 0;
    int32_t height_ = 0;

private:
    rotalux::Clock& clock_;
    std::atomic<rotalux::MessageSink*> viewer_{nullptr};
    RgbImage bufferA_;
    RgbImage bufferB_;
    RgbImage* currentFrame_ = nullptr;
    std::atomic<RgbImage*> displayedFrame_{nullptr};
    std::atomic<bool> viewerReady_{false};
    std::atomic<bool> frameReady_{false};
    int32_t refreshPeriod_ = 100;
    uint32_t lastHandOverMs_ = 0;
};

}  // namespace Vortiq
