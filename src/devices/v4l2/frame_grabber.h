#pragma once
// The grabber thread of one streaming device: it dequeues each frame, converts it to RGB
// into a buffer nobody else reads, and then makes it the newest frame under the lock,
// signalling the new-frame condition.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/frame_image.h"
#include "devices/v4l2/pixel_converter.h"
#include "devices/v4l2/v4l2_device.h"

namespace Vortiq {

class FrameGrabber {
public:
    // Starts the thread over a device that is already streaming in format. The device must
    // outlive the grabber's thread, that is, until stop() has returned.
    FrameGrabber(V4l2Device& device, const StreamFormat& format);
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // Ends the thread and wakes every copyFrame waiting for a frame. Afterwards the device is
    // no longer touched. Called by the owner before the device goes away; later calls (the
    // destructor's) do nothing.
    void stop();

    // A frame has arrived since the last copyFrame.
    bool hasNewFrame() const;
    // The device went away (unplugged, or reading failed for good); no frame will come.
    bool deviceLost() const;
    // Waits at most wait for a new frame, then copies the newest frame into target, which
    // must have the stream's size, and clears the new-frame state. False when no frame came
    // in time, when the device was lost or stopped, or when target has another size; target
    // is then unchanged.
    bool copyFrame(rotalux::RgbImage& target, std::chrono::milliseconds wait);

    uint64_t framesConverted() const { return framesConverted_.load(); }
    uint64_t framesDropped() const { return framesDropped_.load(); }
    // The last conversion or device error, for diagnostics.
    std::string lastError() const;

private:
    void run();
    void publish();

    V4l2Device& device_;
    const StreamFormat format_;
    PixelConverter converter_;       // grabber thread only
    rotalux::RgbImage spare_;        // grabber thread only: the frame being converted
    mutable std::mutex mutex_;       // guards everything below up to thread_
    std::condition_variable changed_;
    rotalux::RgbImage newest_;
    bool newFrame_ = false;
    bool lost_ = false;
    bool stopping_ = false;
    std::string lastError_;
    std::atomic<uint64_t> framesConverted_{0};
    std::atomic<uint64_t> framesDropped_{0};
    std::thread thread_;  // last: starts after everything it uses exists
};

}  // namespace Vortiq
