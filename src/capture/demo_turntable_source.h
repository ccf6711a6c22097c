#pragma once
// A frame source without a device: a lidded mug on a turntable, rendered live. It lets the
// whole recording path run on any computer, and, on a manual clock, faster than real time
// with the true turntable angle known for every frame.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/demo_turntable_scene.h"
#include "capture/frame_pacer.h"
#include "capture/video_source.h"

namespace Vortiq {

class DemoTurntableSource final : public VideoSource {
public:
    // Opens itself (the turntable's time starts now on the clock); 640 x 480 until
    // setFrameSize asks for 1280 x 720.
    explicit DemoTurntableSource(DemoTurntableParameters parameters = {},
                                 rotalux::Clock& clock = rotalux::RealClock::shared());

    std::string openFailureHint() override;
    bool open() override;
    bool isReady() override;
    void close() override;
    bool deviceName(std::string& name) override;
    bool setFrameSize(int32_t width, int32_t height) override;
    // With a real clock, sleeps until the next frame is due; with a manual clock, moves it
    // on by one frame interval. The frame shows the scene at its due time.
    bool grabFrame() override;
    bool savePicture(const std::string& path) override;
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;

    // For tests and the command-line recorder: grabFrame fails (error 244) from this frame
    // index on, as a webcam that stops delivering would; -1 never.
    void failFromFrame(int64_t index) { failFromFrame_ = index; }

    // Ground truth.
    const DemoTurntableScene& scene() const { return scene_; }
    // Clock time at which the source started, and at which the turntable starts to turn.
    uint32_t startedAtMs() const { return pacer_.startMs(); }
    uint32_t turningFromMs() const { return pacer_.startMs() + scene_.parameters().leadInMs; }
    // Scene time (ms after the start) of the frame in currentFrame().
    uint32_t currentFrameTimeMs() const { return frameTimeMs_; }
    // The turntable's rotation in turns (not wrapped) at a clock time.
    double turnsAtClockMs(uint32_t clockMs) const { return scene_.turnsAt(clockMs - pacer_.startMs()); }

private:
    DemoTurntableScene scene_;
    FramePacer pacer_;
    bool open_ = false;
    bool lastGrabSucceeded_ = true;
    int64_t failFromFrame_ = -1;
    uint32_t frameTimeMs_ = 0;
};

}  // namespace Vortiq
