#include "publish/gif_encoder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "codecs/gif_writer.h"
#include "publish/gif_backdrop.h"
#include "publish/gif_palette.h"

namespace Vortiq {

using rotalux::Rgb8;
using rotalux::RgbImage;

namespace {

// The part of one frame that goes into the file.
struct IndexedFrame {
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> indexes;
    bool hasTransparency = false;
    std::vector<Rgb8> palette;  // its own colours; the transparent entry is the one after them
};

int squaredDistance(const Rgb8& a, const Rgb8& b) {
    const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// Turns the frames into palette indexes one at a time, keeping per pixel the colour the
// viewer shows after each frame. A pixel whose shown colour is still within holdThreshold
// of the new colour is not redrawn: the error stays bounded by the threshold (no drift),
// and sensor noise on a still backdrop costs no bytes. The first frame uses the palette of
// all frames; every later frame gets a palette of its own, made from the pixels it redraws
// (the turning object), which spends all its colours where the picture changed.
class FrameIndexer {
public:
    FrameIndexer(int32_t width, int32_t height, const std::vector<Rgb8>& allColours, const GifEncoding& encoding)
        : width_(width), height_(height), allColours_(allColours), encoding_(encoding) {
        const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
        const int32_t hold = std::clamp(encoding.holdThreshold, 0, 442);
        holdSquared_ = hold * hold;
        shown_.resize(area);
        redraw_.resize(area);
        indexes_.resize(area);
    }

    IndexedFrame index(const RgbImage& frame) {
        const bool first = frame_++ == 0;
        // The pixels that need redrawing, and a palette for them.
        GifPaletteBuilder local;
        bool any = false;
        for (int32_t y = 0; y < height_; ++y) {
            const Rgb8* row = frame.row(y);
            for (int32_t x = 0; x < width_; ++x) {
                const size_t i = at(x, y);
                redraw_[i] = first || squaredDistance(row[x], shown_[i]) > holdSquared_;
                if (redraw_[i] && !first) local.add(row[x]);
                any = any || redraw_[i];
            }
        }
        // Nothing changed: one transparent pixel still carries the frame's delay.
        if (!any) return unchanged();
        std::vector<Rgb8> palette = first ? allColours_ : local.build(255);  // the 256th entry is the transparent one
        GifPaletteMapper mapper(palette, encoding_.ditherStrength);
        palette = mapper.palette();
        int32_t left = width_, top = height_, right = -1, bottom = -1;
        for (int32_t y = 0; y < height_; ++y) {
            const Rgb8* row = frame.row(y);
            for (int32_t x = 0; x < width_; ++x) {
                const size_t i = at(x, y);
                if (!redraw_[i]) continue;
                const uint8_t index = mapper.map(row[x], x, y);
                if (!first && palette[index] == shown_[i]) {
                    redraw_[i] = 0;
                    continue;
                }
                shown_[i] = palette[index];
                indexes_[i] = index;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return unchanged();
        const auto transparent = static_cast<uint8_t>(palette.size());
        IndexedFrame indexed;
        indexed.x = left;
        indexed.y = top;
        indexed.width = right - left + 1;
        indexed.height = bottom - top + 1;
        indexed.palette = std::move(palette);
        indexed.indexes.resize(static_cast<size_t>(indexed.width) * static_cast<size_t>(indexed.height));
        size_t k = 0;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x, ++k) {
                const size_t i = at(x, y);
                indexed.indexes[k] = redraw_[i] ? indexes_[i] : transparent;
                indexed.hasTransparency = indexed.hasTransparency || !redraw_[i];
            }
        return indexed;
    }

private:
    size_t at(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    IndexedFrame unchanged() const {
        return IndexedFrame{0, 0, 1, 1, {static_cast<uint8_t>(allColours_.size())}, true, allColours_};
    }

    const int32_t width_, height_;
    const std::vector<Rgb8>& allColours_;
    const GifEncoding& encoding_;
    int holdSquared_ = 0;
    size_t frame_ = 0;
    std::vector<Rgb8> shown_;
    std::vector<uint8_t> redraw_, indexes_;
};

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot create a file beside " + path;
        return false;
    }
    bool ok = true;
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(descriptor, bytes + done, size - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::fsync(descriptor) == 0 && ok;
    ok = ::close(descriptor) == 0 && ok;
    // mkstemp creates the file readable by its owner only; an output file is for sharing.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::chmod(temporary.c_str(), 0666 & ~mask) == 0;
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, path, ec);
    if (!ok || ec) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

GifEncodeResult encodeAnimatedGif(const std::vector<RgbImage>& frames, const GifEncoding& encoding,
                                  std::vector<uint8_t>& bytes) {
    GifEncodeResult result;
    if (frames.empty() || frames.front().empty()) {
        result.error = "no frames";
        return result;
    }
    const int32_t width = frames.front().width, height = frames.front().height;
    if (width > 65535 || height > 65535) {
        result.error = "frames too large for a GIF";
        return result;
    }
    for (const RgbImage& frame : frames)
        if (frame.width != width || frame.height != height) {
            result.error = "frames of different sizes";
            return result;
        }
    try {
        // The palette and the frames are made from the frames with a steady backdrop.
        const GifBackdrop backdrop(frames, encoding.stillTolerance);
        RgbImage target;
        GifPaletteBuilder histogram;
        for (size_t f = 0; f < frames.size(); ++f) {
            backdrop.target(f, target);
            histogram.add(target);
        }
        std::vector<Rgb8> palette = histogram.build(255);  // the 256th entry is the transparent one
        // Every table carries one more entry, the transparent one, so a frame whose colours
        // are the first frame's writes no table of its own.
        auto withTransparent = [](std::vector<Rgb8> colours) {
            colours.push_back(Rgb8{0, 0, 0});
            return colours;
        };
        FrameIndexer indexer(width, height, palette, encoding);
        bytes.clear();
        std::unique_ptr<rotalux::codecs::GifWriter> writer;
        for (size_t f = 0; f < frames.size(); ++f) {
            backdrop.target(f, target);
            IndexedFrame indexed = indexer.index(target);
            const int32_t transparent = static_cast<int32_t>(indexed.palette.size());
            indexed.palette = withTransparent(std::move(indexed.palette));
            if (!writer)
                writer = std::make_unique<rotalux::codecs::GifWriter>(bytes, width, height, indexed.palette,
                                                                      std::max(0, encoding.loopCount));
            rotalux::codecs::GifFrameBlock block;
            block.x = indexed.x;
            block.y = indexed.y;
            block.width = indexed.width;
            block.height = indexed.height;
            block.indexes = indexed.indexes.data();
            block.palette = &indexed.palette;
            block.transparentIndex = indexed.hasTransparency ? transparent : -1;
            block.delayHundredths = std::max(0, encoding.delayHundredths);
            if (!writer->addFrame(block)) throw std::runtime_error("a frame does not fit the GIF");
        }
        writer->finish();
        result.ok = true;
        result.fileSize = static_cast<int64_t>(bytes.size());
        result.paletteSize = static_cast<int32_t>(palette.size());
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = e.what();
    }
    return result;
}

GifEncodeResult writeAnimatedGif(const std::vector<RgbImage>& frames, const GifEncoding& encoding,
                                 const std::string& path) {
    std::vector<uint8_t> bytes;
    GifEncodeResult result = encodeAnimatedGif(frames, encoding, bytes);
    if (!result.ok) return result;
    if (!writeFileAtomically(path, bytes.data(), bytes.size(), result.error)) result.ok = false;
    return result;
}

}  // namespace Vortiq
