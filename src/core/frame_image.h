#pragma once
// Row-major pixel image with shared, counted pixels. Copies share; the pixels are freed
// when the last sharer lets go. Pixel (x, y) is at pixels + y * stride + x.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace rotalux {

struct Rgb8 {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
static_assert(sizeof(Rgb8) == 3, "Rgb8 must be packed as three bytes");

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

struct ImagePoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const ImagePoint&, const ImagePoint&) = default;
};

// The whole source, as a copy size.
inline constexpr ImageSize kWholeImage{-1, -1};

template <typename P>
class FrameImage {
public:
    using Pixel = P;

    FrameImage() = default;
    FrameImage(int32_t w, int32_t h) { allocate(w, h); }
    FrameImage(const FrameImage& other) { share(other); }
    FrameImage(FrameImage&& other) noexcept { steal(other); }
    FrameImage& operator=(const FrameImage& other) {
        if (this != &other && other.pixels != pixels) {
            release();
            share(other);
        }
        return *this;
    }
    FrameImage& operator=(FrameImage&& other) noexcept {
        if (this != &other) {
            release();
            steal(other);
        }
        return *this;
    }
    ~FrameImage() { release(); }

    // Gives the image a private block of w x h unless it already owns one of that size;
    // the pixel values are undefined afterwards when a new block was taken.
    void resize(int32_t w, int32_t h) {
        if (w == width && h == height && (copies == nullptr || *copies <= 1)) return;
        release();
        allocate(w, h);
    }

    ImageSize size() const { return {width, height}; }
    bool empty() const { return pixels == nullptr; }
    int32_t shareCount() const { return copies ? copies->load() : 0; }

    P* row(int32_t y) { return pixels + static_cast<ptrdiff_t>(y) * stride; }
    const P* row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
    P& at(int32_t x, int32_t y) { return row(y)[x]; }
    const P& at(int32_t x, int32_t y) const { return row(y)[x]; }

    // Members in the designed order; public so codecs and kernels can walk rows directly.
    P* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::atomic<int32_t>* copies = nullptr;

private:
    void allocate(int32_t w, int32_t h) {
        if (w <= 0 || h <= 0) {
            pixels = nullptr;
            copies = nullptr;
            width = height = stride = 0;
            return;
        }
        size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(P);
        size_t rounded = (bytes + 15) / 16 * 16;  // aligned_alloc wants a multiple of the alignment
        void* block = std::aligned_alloc(16, rounded);
        if (!block) throw std::bad_alloc();
        try {
            copies = new std::atomic<int32_t>(1);
        } catch (...) {
            std::free(block);
            throw;
        }
        pixels = static_cast<P*>(block);
        width = w;
        height = h;
        stride = w;
    }
    void share(const FrameImage& other) {
        pixels = other.pixels;
        width = other.width;
        height = other.height;
        stride = other.stride;
        copies = other.copies;
        if (copies) copies->fetch_add(1);
    }
    void steal(FrameImage& other) {
        pixels = std::exchange(other.pixels, nullptr);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        stride = std::exchange(other.stride, 0);
        copies = std::exchange(other.copies, nullptr);
    }
    void release() {
        if (pixels && copies && copies->load() > 0) {
            if (copies->fetch_sub(1) == 1) {
                std::free(pixels);
                delete copies;
            }
        }
        pixels = nullptr;
        copies = nullptr;
        width = height = stride = 0;
    }
};

using RgbImage = FrameImage<Rgb8>;
using ByteImage = FrameImage<uint8_t>;

// Grey value of a colour pixel: the weights 19595, 38470 and 7471 over 65536 are exact,
// so the integer form truncates exactly like the real-valued formula.
inline uint8_t greyOf(Rgb8 p) {
    return static_cast<uint8_t>((19595u * p.red + 38470u * p.green + 7471u * p.blue) >> 16);
}

// Copies a rectangle of pixels. size kWholeImage means the whole source. A rectangle that
// does not lie inside both images is refused with one "bad copy: " line on stderr and
// false; nothing is copied then.
bool copy(const RgbImage& source, RgbImage& target, ImageSize size = kWholeImage,
          ImagePoint sourceOrigin = {}, ImagePoint targetOrigin = {});
// Same rectangle rules, converting each pixel to grey with greyOf.
bool copy(const RgbImage& source, ByteImage& target, ImageSize size = kWholeImage,
          ImagePoint sourceOrigin = {}, ImagePoint targetOrigin = {});

}  // namespace rotalux
