#include "devices/v4l2/frame_grabber.h"

#include <cstring>
#include <utility>

namespace Vortiq {
namespace {

// How long one read waits before the thread looks at its stop flag again; interruptRead
// normally wakes it at once, this bounds the wait for devices that cannot be woken.
constexpr int kReadWaitMs = 200;

}  // namespace

FrameGrabber::FrameGrabber(V4l2Device& device, const StreamFormat& format)
    : device_(device), format_(format), spare_(format.width, format.height), newest_(format.width, format.height),
      thread_([this] { run(); }) {}

FrameGrabber::~FrameGrabber() { stop(); }

void FrameGrabber::stop() {
    // Stopped already: the device may be gone by now (a copyFrame that shared the grabber
    // can make this destructor run after the device's owner closed it).
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    device_.interruptRead();
    if (thread_.joinable()) thread_.join();
}

void FrameGrabber::run() {
    auto convert = [this](const uint8_t* data, size_t size) {
        if (converter_.convert(format_, data, size, spare_)) {
            publish();
        } else {
            framesDropped_.fetch_add(1);
            std::lock_guard lock(mutex_);
            lastError_ = converter_.lastError();
        }
    };
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        ReadStatus status = device_.readFrame(kReadWaitMs, convert);
        if (status == ReadStatus::deviceLost) {
            {
                std::lock_guard lock(mutex_);
                lost_ = true;
                lastError_ = device_.lastError();
            }
            changed_.notify_all();
            return;
        }
    }
}

// The converted frame becomes the newest by swapping buffers: the copy happens outside the
// lock, and copyFrame never sees a half-written frame.
void FrameGrabber::publish() {
    {
        std::lock_guard lock(mutex_);
        std::swap(newest_, spare_);
        newFrame_ = true;
    }
    framesConverted_.fetch_add(1);
    changed_.notify_all();
}

bool FrameGrabber::hasNewFrame() const {
    std::lock_guard lock(mutex_);
    return newFrame_ && !lost_;
}

bool FrameGrabber::deviceLost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

bool FrameGrabber::copyFrame(rotalux::RgbImage& target, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return newFrame_ || lost_ || stopping_; });
    if (!newFrame_ || lost_ || stopping_) return false;
    if (target.width != newest_.width || target.height != newest_.height || target.empty()) return false;
    for (int32_t y = 0; y < target.height; ++y)
        std::memcpy(target.row(y), newest_.row(y), static_cast<size_t>(target.width) * sizeof(rotalux::Rgb8));
    newFrame_ = false;
    return true;
}

std::string FrameGrabber::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace Vortiq
