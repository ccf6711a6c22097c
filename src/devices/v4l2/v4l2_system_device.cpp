/*
 * Opens a node directly, queries its capabilities, and hands capture nodes to libv4l2, so that
 * every later ioctl, mmap and close goes through the library via V4l2Fd. startStreaming maps the
 * buffers the driver grants, queues them all and turns streaming on. readFrame then polls the node
 * together with an eventfd, dequeues one buffer, lends its bytes to the consumer and requeues it.
 * interruptRead writes to that eventfd, and because the eventfd is never drained here, every later
 * read also returns interrupted. Failures are recorded under a mutex so that lastError can be read
 * from other threads.
 */
#include "devices/v4l2/v4l2_system_device.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Vortiq {
namespace {

// The count asked of the driver. The driver may grant a different count, and startStreaming uses
// whatever it grants.
constexpr uint32_t kStreamingBuffers = 4;

// Capability fields may be filled to capacity without a NUL; strnlen keeps the copy within the
// array.
std::string fixedText(const uint8_t* text, size_t capacity) {
    size_t length = strnlen(reinterpret_cast<const char*>(text), capacity);
    return std::string(reinterpret_cast<const char*>(text), length);
}

}  // namespace

V4l2Fd::V4l2Fd(V4l2Fd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), throughLibrary_(other.throughLibrary_) {}

V4l2Fd& V4l2Fd::operator=(V4l2Fd&& other) noexcept {
    if (this != &other) {
        // Closes whatever this object held before it takes over the other's descriptor.
        reset();
        fd_ = std::exchange(other.fd_, -1);
        throughLibrary_ = other.throughLibrary_;
    }
    return *this;
}

V4l2Fd::~V4l2Fd() { reset(); }

void V4l2Fd::reset() {
    if (fd_ < 0) return;
    // A descriptor taken over by libv4l2 is closed through v4l2_close, so the library also drops
    // its own state for it.
    if (throughLibrary_)
        v4l2_close(fd_);
    else
        ::close(fd_);
    fd_ = -1;
}

int V4l2Fd::ioctl(unsigned long request, void* argument) const {
    int result;
    do {
        result = throughLibrary_ ? v4l2_ioctl(fd_, request, argument) : ::ioctl(fd_, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

void* V4l2Fd::map(size_t length, int64_t offset) const {
    // Maps through the library whenever it owns the descriptor, matching the choice made in unmap.
    if (throughLibrary_) return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, offset);
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(offset));
}

void V4l2Fd::unmap(void* start, size_t length) const {
    if (throughLibrary_)
        v4l2_munmap(start, length);
    else
        ::munmap(start, length);
}

MappedBuffer::MappedBuffer(MappedBuffer&& other) noexcept
    : fd_(other.fd_), start_(std::exchange(other.start_, nullptr)), length_(other.length_) {}

MappedBuffer::~MappedBuffer() {
    if (start_ != nullptr) fd_->unmap(start_, length_);
}

std::unique_ptr<SystemV4l2Device> SystemV4l2Device::open(const std::string& path, std::string& error) {
    // With O_NONBLOCK, opening does not wait on a busy node and VIDIOC_DQBUF returns EAGAIN
    // instead of blocking. All waiting is left to poll in readFrame.
    int raw = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The descriptor is wrapped at once, so every early return below closes it.
    V4l2Fd fd(raw, false);
    v4l2_capability cap{};
    if (fd.ioctl(VIDIOC_QUERYCAP, &cap) != 0) {
        error = path + ": VIDIOC_QUERYCAP: " + std::strerror(errno);
        return nullptr;
    }
    V4l2Capabilities capabilities{fixedText(cap.card, sizeof cap.card), fixedText(cap.driver, sizeof cap.driver),
                                  fixedText(cap.bus_info, sizeof cap.bus_info),
                                  (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities};
    if (capabilities.deviceCaps & V4L2_CAP_VIDEO_CAPTURE) {
        // libv4l2 brings the per-device quirk handling of its plugins; its own conversion
        // stays off so that every format reaches the capture layer as the camera sent it.
        if (v4l2_fd_open(raw, V4L2_DISABLE_CONVERSION) == raw) fd = V4l2Fd(fd.release(), true);
    }
    // The eventfd is non-blocking, so the write in interruptRead cannot block.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = path + ": eventfd: " + std::strerror(errno);
        return nullptr;
    }
    // Key is private, so only open can reach the public constructor that make_unique needs.
    return std::make_unique<SystemV4l2Device>(Key{}, path, std::move(fd), wake, std::move(capabilities));
}

SystemV4l2Device::SystemV4l2Device(Key, std::string path, V4l2Fd fd, int wakeFd, V4l2Capabilities capabilities)
    : path_(std::move(path)), fd_(std::move(fd)), wakeFd_(wakeFd), capabilities_(std::move(capabilities)) {}

SystemV4l2Device::~SystemV4l2Device() {
    // Unmaps and frees the buffers before the fd_ member closes the node.
    stopStreaming();
    ::close(wakeFd_);
}

bool SystemV4l2Device::fail(const char* what, int error) const {
    // The grabber thread may record a failure here while another thread reads lastError, so both
    // lock the mutex.
    std::lock_guard lock(errorMutex_);
    lastError_ = path_ + ": " + what + ": " + std::strerror(error);
    return false;
}

std::string SystemV4l2Device::lastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

std::vector<uint32_t> SystemV4l2Device::pixelFormats() {
    std::vector<uint32_t> formats;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Indexes run until the driver rejects one. Any failure simply ends the list, so an error
    // gives fewer formats rather than a failure.
    for (description.index = 0; fd_.ioctl(VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
        formats.push_back(description.pixelformat);
    return formats;
}

std::vector<FrameSizeRange> SystemV4l2Device::frameSizes(uint32_t pixelFormat) {
    std::vector<FrameSizeRange> sizes;
    v4l2_frmsizeenum size{};
    size.pixel_format = pixelFormat;
    for (size.index = 0; fd_.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        // A discrete size becomes a range whose minimum equals its maximum, which
        // FrameSizeRange::single reports as a single size.
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            FrameSize only{static_cast<int32_t>(size.discrete.width), static_cast<int32_t>(size.discrete.height)};
            sizes.push_back({only, only});
            continue;
        }
        // Stepwise and continuous ranges come as a single answer.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        sizes.push_back({{static_cast<int32_t>(range.min_width), static_cast<int32_t>(range.min_height)},
                         {static_cast<int32_t>(range.max_width), static_cast<int32_t>(range.max_height)},
                         static_cast<int32_t>(std::max(1u, range.step_width)),
                         static_cast<int32_t>(std::max(1u, range.step_height))});
        // Only one range entry is read, so no further index is asked for.
        break;
    }
    return sizes;
}

double SystemV4l2Device::fastestFrameRate(uint32_t pixelFormat, FrameSize size) {
    double fastest = 0;
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = static_cast<uint32_t>(size.width);
    interval.height = static_cast<uint32_t>(size.height);
    for (interval.index = 0; fd_.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        // Intervals are time per frame, so the rate is denominator / numerator; 1/30 s gives 30
        // frames per second. For a range, the shortest interval stepwise.min gives the fastest
        // rate. A numerator of 0 is skipped rather than divided by.
        const v4l2_fract& shortest =
            interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        if (shortest.numerator > 0) fastest = std::max(fastest, double(shortest.denominator) / shortest.numerator);
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return fastest;
}

bool SystemV4l2Device::currentFormat(StreamFormat& format) {
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fd_.ioctl(VIDIOC_G_FMT, &current) != 0) return fail("VIDIOC_G_FMT", errno);
    const v4l2_pix_format& pix = current.fmt.pix;
    format = {pix.pixelformat, static_cast<int32_t>(pix.width), static_cast<int32_t>(pix.height), pix.bytesperline,
              pix.sizeimage};
    return true;
}

bool SystemV4l2Device::setFormat(StreamFormat& format) {
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.pixelformat = format.pixelFormat;
    wanted.fmt.pix.width = static_cast<uint32_t>(format.width);
    wanted.fmt.pix.height = static_cast<uint32_t>(format.height);
    // With V4L2_FIELD_ANY the driver picks the field order. It may also round width and height,
    // and those changes are copied back below.
    wanted.fmt.pix.field = V4L2_FIELD_ANY;
    if (fd_.ioctl(VIDIOC_S_FMT, &wanted) != 0) return fail("VIDIOC_S_FMT", errno);
    const v4l2_pix_format& pix = wanted.fmt.pix;
    format = {pix.pixelformat, static_cast<int32_t>(pix.width), static_cast<int32_t>(pix.height), pix.bytesperline,
              pix.sizeimage};
    return true;
}

bool SystemV4l2Device::setFrameInterval(uint32_t& numerator, uint32_t& denominator) {
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fd_.ioctl(VIDIOC_G_PARM, &parameters) != 0) return fail("VIDIOC_G_PARM", errno);
    // A driver without V4L2_CAP_TIMEPERFRAME is reported as ENOTSUP, and VIDIOC_S_PARM is never
    // tried.
    if (!(parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) return fail("frame interval", ENOTSUP);
    // Reading VIDIOC_G_PARM first means only the interval changes; the other capture parameters
    // are sent back as the driver reported them.
    parameters.parm.capture.timeperframe = {numerator, denominator};
    if (fd_.ioctl(VIDIOC_S_PARM, &parameters) != 0) return fail("VIDIOC_S_PARM", errno);
    numerator = parameters.parm.capture.timeperframe.numerator;
    denominator = parameters.parm.capture.timeperframe.denominator;
    return true;
}

bool SystemV4l2Device::queueBuffer(uint32_t index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    // fail always returns false, so this is true only when the ioctl succeeded.
    return fd_.ioctl(VIDIOC_QBUF, &buffer) == 0 || fail("VIDIOC_QBUF", errno);
}

bool SystemV4l2Device::startStreaming() {
    // A second call returns true without touching the buffers.
    if (streaming_) return true;
    v4l2_requestbuffers request{};
    request.count = kStreamingBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (fd_.ioctl(VIDIOC_REQBUFS, &request) != 0) return fail("VIDIOC_REQBUFS", errno);
    // A grant of zero buffers is reported as out of memory.
    if (request.count == 0) return fail("VIDIOC_REQBUFS", ENOMEM);
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (fd_.ioctl(VIDIOC_QUERYBUF, &buffer) != 0) {
            int error = errno;
            releaseBuffers();
            return fail("VIDIOC_QUERYBUF", error);
        }
        // buffer.m.offset is the driver's value that selects this buffer for mmap.
        void* start = fd_.map(buffer.length, buffer.m.offset);
        if (start == MAP_FAILED) {
            int error = errno;
            releaseBuffers();
            return fail("mmap", error);
        }
        // Every failure path below runs releaseBuffers, so no region stays mapped after a failed
        // start.
        buffers_.emplace_back(fd_, start, buffer.length);
    }
    // All buffers are queued before VIDIOC_STREAMON, so the driver has a place to write the first
    // frames.
    for (uint32_t index = 0; index < buffers_.size(); ++index) {
        if (!queueBuffer(index)) {
            releaseBuffers();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fd_.ioctl(VIDIOC_STREAMON, &type) != 0) {
        int error = errno;
        releaseBuffers();
        return fail("VIDIOC_STREAMON", error);
    }
    // streaming_ is set only after every step has succeeded. After a failed start, stopStreaming
    // therefore only releases buffers.
    streaming_ = true;
    return true;
}

ReadStatus SystemV4l2Device::readFrame(int timeoutMs, const FrameConsumer& consume) {
    // The node and the eventfd are watched together, so interruptRead can wake a poll that would
    // otherwise wait up to timeoutMs.
    pollfd watched[2] = {{fd_.get(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(watched, 2, timeoutMs);
    if (ready < 0) {
        // A signal during poll is reported as a timeout rather than as a lost device.
        if (errno == EINTR) return ReadStatus::timedOut;
        fail("poll", errno);
        return ReadStatus::deviceLost;
    }
    // The wake is checked before the node, so a frame that is ready at the same moment is left
    // unread.
    if (watched[1].revents & POLLIN) return ReadStatus::interrupted;
    if (ready == 0) return ReadStatus::timedOut;
    // With buffers queued and streaming on, an error or hang-up on the node means the
    // device went away (unplugged, or the driver gave up on it).
    if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        fail("poll", ENODEV);
        return ReadStatus::deviceLost;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (fd_.ioctl(VIDIOC_DQBUF, &buffer) != 0) {
        int error = errno;
        // The node is non-blocking, so EAGAIN here means no filled buffer was ready despite poll,
        // and it is treated as a timeout.
        if (error == EAGAIN) return ReadStatus::timedOut;
        fail("VIDIOC_DQBUF", error);
        // EIO is the driver's "this buffer went wrong, streaming goes on".
        return error == EIO ? ReadStatus::skipped : ReadStatus::deviceLost;
    }
    ReadStatus status = ReadStatus::skipped;
    // A buffer with an unknown index, an error flag or no payload is requeued without being
    // consumed, and skipped is returned.
    if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused > 0) {
        const MappedBuffer& mapped = buffers_[buffer.index];
        // bytesused is clamped to the mapped length, so the consumer never reads past the mapping.
        consume(mapped.data(), std::min<size_t>(buffer.bytesused, mapped.length()));
        status = ReadStatus::frame;
    }
    // Requeuing only after consume returns is why the bytes are valid only during that call. A
    // failed requeue is treated as a lost device.
    if (!queueBuffer(buffer.index)) return ReadStatus::deviceLost;
    return status;
}

void SystemV4l2Device::interruptRead() {
    // An eventfd write must be an 8-byte counter increment.
    uint64_t one = 1;
    // A full counter already wakes every reader; nothing else can go wrong here.
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void SystemV4l2Device::stopStreaming() {
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Fails with ENODEV for an unplugged device; the buffers are released all the same.
        fd_.ioctl(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    // Runs even when streaming was off, releasing any buffers still held.
    releaseBuffers();
}

void SystemV4l2Device::releaseBuffers() {
    if (buffers_.empty()) return;
    // Clearing unmaps every region through MappedBuffer's destructor. Only after that does the
    // request with count 0 ask the driver to free them, and its result is ignored.
    buffers_.clear();
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    fd_.ioctl(VIDIOC_REQBUFS, &none);
}

}  // namespace Vortiq
