#include "publish/gif_encoder.h"

#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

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

MagickCore::Quantum toQuantum(uint8_t value) {
    using MagickCore::Quantum;  // the range macro names the type unqualified
    return static_cast<Quantum>(value * (static_cast<double>(QuantumRange) / 255.0) + 0.5);
}

// Turns the frames into palette indexes, keeping per pixel the colour the viewer shows
// after each frame. A pixel whose shown colour is still within holdThreshold of the new
// colour is not redrawn: the error stays bounded by the threshold (no drift), and sensor
// noise on a still backdrop costs no bytes. The first frame uses the palette of all
// frames; every later frame gets a palette of its own, made from the pixels it redraws
// (the turning object), which spends all its colours where the picture changed.
std::vector<IndexedFrame> indexFrames(const std::vector<RgbImage>& frames, const std::vector<Rgb8>& allColours,
                                      const GifEncoding& encoding) {
    const int32_t width = frames.front().width, height = frames.front().height;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int32_t hold = std::clamp(encoding.holdThreshold, 0, 442);
    const int holdSquared = hold * hold;
    std::vector<Rgb8> shown(area);
    std::vector<uint8_t> redraw(area), indexes(area);
    std::vector<IndexedFrame> out;
    out.reserve(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        const RgbImage& frame = frames[f];
        // The pixels that need redrawing, and a palette for them.
        GifPaletteBuilder local;
        bool any = false;
        for (int32_t y = 0; y < height; ++y) {
            const Rgb8* row = frame.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                redraw[i] = f == 0 || squaredDistance(row[x], shown[i]) > holdSquared;
                if (redraw[i] && f > 0) local.add(row[x]);
                any = any || redraw[i];
            }
        }
        if (!any) {
            // Nothing changed: one transparent pixel still carries the frame's delay.
            out.push_back(IndexedFrame{0, 0, 1, 1, {static_cast<uint8_t>(allColours.size())}, true, allColours});
            continue;
        }
        std::vector<Rgb8> palette = f == 0 ? allColours : local.build(255);  // the 256th entry is the transparent one
        GifPaletteMapper mapper(palette, encoding.ditherStrength);
        palette = mapper.palette();
        int32_t left = width, top = height, right = -1, bottom = -1;
        for (int32_t y = 0; y < height; ++y) {
            const Rgb8* row = frame.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if (!redraw[i]) continue;
                const uint8_t index = mapper.map(row[x], x, y);
                if (f > 0 && palette[index] == shown[i]) {
                    redraw[i] = 0;
                    continue;
                }
                shown[i] = palette[index];
                indexes[i] = index;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        const auto transparent = static_cast<uint8_t>(palette.size());
        IndexedFrame indexed;
        if (right < 0) {
            indexed = IndexedFrame{0, 0, 1, 1, {static_cast<uint8_t>(allColours.size())}, true, allColours};
        } else {
            indexed.x = left;
            indexed.y = top;
            indexed.width = right - left + 1;
            indexed.height = bottom - top + 1;
            indexed.palette = std::move(palette);
            indexed.indexes.resize(static_cast<size_t>(indexed.width) * static_cast<size_t>(indexed.height));
            size_t k = 0;
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x, ++k) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    indexed.indexes[k] = redraw[i] ? indexes[i] : transparent;
                    indexed.hasTransparency = indexed.hasTransparency || !redraw[i];
                }
        }
        out.push_back(std::move(indexed));
    }
    return out;
}

// An image the GIF writer takes as it is: a colour-mapped image whose map is the shared
// palette (plus the transparent entry last), so the writer neither reduces colours again
// nor writes a local colour table.
Magick::Image toLibraryImage(const IndexedFrame& frame, int32_t canvasWidth, int32_t canvasHeight,
                             const GifEncoding& encoding) {
    const std::vector<Rgb8>& palette = frame.palette;
    using namespace MagickCore;
    Magick::Image image(Magick::Geometry(static_cast<size_t>(frame.width), static_cast<size_t>(frame.height)),
                        Magick::Color(0, 0, 0));
    image.modifyImage();
    Image* core = image.image();
    const size_t colours = palette.size() + 1;
    if (!AcquireImageColormap(core, colours)) throw std::bad_alloc();
    for (size_t i = 0; i < palette.size(); ++i) {
        core->colormap[i].red = toQuantum(palette[i].red);
        core->colormap[i].green = toQuantum(palette[i].green);
        core->colormap[i].blue = toQuantum(palette[i].blue);
        core->colormap[i].opacity = OpaqueOpacity;
    }
    // The writer gives the transparent entry the image's transparent colour; giving it
    // that colour in every frame keeps all colour maps equal to the global one.
    PixelPacket& clear = core->colormap[palette.size()];
    clear.red = core->transparent_color.red;
    clear.green = core->transparent_color.green;
    clear.blue = core->transparent_color.blue;
    clear.opacity = TransparentOpacity;
    core->matte = frame.hasTransparency ? MagickTrue : MagickFalse;

    PixelPacket* pixels = GetAuthenticPixels(core, 0, 0, core->columns, core->rows, &core->exception);
    IndexPacket* indexes = GetAuthenticIndexQueue(core);
    if (!pixels || !indexes) throw std::bad_alloc();
    for (size_t i = 0; i < frame.indexes.size(); ++i) {
        indexes[i] = static_cast<IndexPacket>(frame.indexes[i]);
        pixels[i] = core->colormap[frame.indexes[i]];
    }
    if (!SyncAuthenticPixels(core, &core->exception)) throw std::runtime_error("cannot store the frame's pixels");

    core->page.width = static_cast<size_t>(canvasWidth);
    core->page.height = static_cast<size_t>(canvasHeight);
    core->page.x = frame.x;
    core->page.y = frame.y;
    core->dispose = NoneDispose;  // the next frame draws over this one
    core->ticks_per_second = 100;
    if (encoding.delayHundredths >= 0) core->delay = static_cast<size_t>(encoding.delayHundredths);
    core->iterations = static_cast<size_t>(std::max(0, encoding.loopCount));
    image.magick("GIF");
    return image;
}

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
        GifPaletteBuilder histogram;
        for (const RgbImage& frame : frames) histogram.add(frame);
        std::vector<Rgb8> palette = histogram.build(255);  // the 256th entry is the transparent one
        const std::vector<IndexedFrame> indexed = indexFrames(frames, palette, encoding);

        std::vector<Magick::Image> images;
        images.reserve(indexed.size());
        for (const IndexedFrame& frame : indexed)
            images.push_back(toLibraryImage(frame, width, height, encoding));
        Magick::Blob blob;
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        const auto* data = static_cast<const uint8_t*>(blob.data());
        bytes.assign(data, data + blob.length());
        result.ok = !bytes.empty();
        if (!result.ok) result.error = "the image library wrote nothing";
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
