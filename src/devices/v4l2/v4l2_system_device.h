#pragma once
// The kernel's V4L2 nodes: ioctl wrappers, memory-mapped streaming buffers and controls.
// Internal to the devices library; others use V4l2Device.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devices/v4l2/v4l2_device.h"

namespace Vortiq {

// An open node: the descriptor, and whether libv4l2 took it over (it does for capture
// nodes; conversion is switched off there, frames are converted by the capture layer).
class V4l2Fd {
public:
    V4l2Fd() = default;
    V4l2Fd(int fd, bool throughLibrary) : fd_(fd), throughLibrary_(throughLibrary) {}
    V4l2Fd(V4l2Fd&& other) noexcept;
    V4l2Fd& operator=(V4l2Fd&& other) noexcept;
    ~V4l2Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }
    // ioctl repeated while interrupted by a signal; -1 with errno set on failure.
    int ioctl(unsigned long request, void* argument) const;
    void* map(size_t length, int64_t offset) const;
    void unmap(void* start, size_t length) const;

private:
    void reset();
    int fd_ = -1;
    bool throughLibrary_ = false;
};

class MappedBuffer {
public:
    MappedBuffer(const V4l2Fd& fd, void* start, size_t length) : fd_(&fd), start_(start), length_(length) {}
    MappedBuffer(MappedBuffer&& other) noexcept;
    MappedBuffer& operator=(MappedBuffer&&) = delete;
    MappedBuffer(const MappedBuffer&) = delete;
    ~MappedBuffer();
    const uint8_t* data() const { return static_cast<const uint8_t*>(start_); }
    size_t length() const { return length_; }

private:
    const V4l2Fd* fd_;
    void* start_;
    size_t length_;
};

class SystemV4l2Device final : public V4l2Device {
    struct Key {};

public:
    // Opens the node without blocking; null (with the reason) when it cannot be opened or
    // does not answer VIDIOC_QUERYCAP.
    static std::unique_ptr<SystemV4l2Device> open(const std::string& path, std::string& error);
    ~SystemV4l2Device() override;

    const V4l2Capabilities& capabilities() const override { return capabilities_; }
    std::vector<uint32_t> pixelFormats() override;
    std::vector<FrameSizeRange> frameSizes(uint32_t pixelFormat) override;
    double fastestFrameRate(uint32_t pixelFormat, FrameSize size) override;
    bool currentFormat(StreamFormat& format) override;
    bool setFormat(StreamFormat& format) override;
    bool setFrameInterval(uint32_t& numerator, uint32_t& denominator) override;
    bool startStreaming() override;
    ReadStatus readFrame(int timeoutMs, const FrameConsumer& consume) override;
    void interruptRead() override;
    void stopStreaming() override;
    std::vector<CameraControl> controls() override;
    bool getControl(uint32_t id, int32_t& value) override;
    bool setControl(uint32_t id, int32_t value) override;
    std::string lastError() const override;

    SystemV4l2Device(Key, std::string path, V4l2Fd fd, int wakeFd, V4l2Capabilities capabilities);

private:
    // Records "<what>: <errno text>" and returns false.
    bool fail(const char* what, int error) const;
    bool queueBuffer(uint32_t index);
    void releaseBuffers();
    bool queryControl(uint32_t& id, CameraControl& control, bool& extended);
    void readMenu(CameraControl& control);

    std::string path_;
    V4l2Fd fd_;
    int wakeFd_;  // eventfd that interruptRead makes readable
    V4l2Capabilities capabilities_;
    std::vector<MappedBuffer> buffers_;
    bool streaming_ = false;
    mutable std::mutex errorMutex_;
    mutable std::string lastError_;
};

// /dev/video<number> paths that exist, ordered by number.
std::vector<std::string> listVideoNodes(const std::string& folder = "/dev");

}  // namespace Vortiq
