/*
 * Decodes a PNG held in memory into an RgbImage and writes an RgbImage to an open FILE as an 8-bit
 * RGB PNG, using libpng. decodePng runs these steps in order: create the structures, read the
 * header through the memory callback, check the size limits before allocating anything, ask for
 * 8-bit RGB or RGBA output, allocate the buffers, decode the rows, and composite any alpha over
 * white. Each helper that calls libpng sets its own jump point, so a fatal error returns false
 * from that helper. The message onError copied into PngErrors becomes the failure text.
 */
#include "codecs/png_codec.h"

#include <png.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

// libpng reports a fatal error through a callback that must not return; it jumps back to the
// setjmp of the function that called into libpng. Such functions hold only trivially
// destructible locals, because longjmp would skip destructors.

namespace rotalux::codecs::detail {
namespace {

// Longer libpng messages are cut to fit this buffer by snprintf.
constexpr size_t kMessageSize = 256;

struct PngErrors {
    char message[kMessageSize];
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    // The "%s" format keeps any percent signs in libpng's text from being read as format
    // directives.
    std::snprintf(errors->message, kMessageSize, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only fatal errors make a decode or encode fail.
void ignoreWarning(png_structp, png_const_charp) {}

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // position never exceeds size, so the subtraction cannot wrap. For example, with size 100,
    // position 90 and length 16, libpng gets a fatal error and the decode reports damaged data.
    if (length > input->size - input->position) png_error(png, "file ends too early");
    std::memcpy(target, input->data + input->position, length);
    input->position += length;
}

class PngDecoder {
public:
    PngDecoder(const uint8_t* data, size_t size) : input{data, size, 0} {
        // Preset because no error callback runs when creation returns null; created() is then
        // false and this text is reported.
        std::strcpy(errors.message, "out of memory");
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, ignoreWarning);
        if (png) info = png_create_info_struct(png);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    ~PngDecoder() { png_destroy_read_struct(&png, &info, nullptr); }

    bool created() const { return png && info; }
    // Every libpng failure during decoding is reported as damaged.
    LoadResult failure() const { return LoadResult::failure(LoadError::damaged, errors.message); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors{};
    MemoryInput input;
};

bool readHeader(PngDecoder& d) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &d.input, readFromMemory);
    png_read_info(d.png, d.info);
    return true;
}

// Asks libpng for 8-bit RGB or RGBA whatever the stored layout.
bool requestRgb(PngDecoder& d) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    const int colourType = png_get_color_type(d.png, d.info);
    const int bitDepth = png_get_bit_depth(d.png, d.info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
    // A transparent colour entry becomes a full alpha channel, so palette and grey pictures can
    // also come out with four channels.
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d.png);
    // Scales 16 bits to 8 with rounding instead of dropping the low byte.
    if (bitDepth == 16) png_set_scale_16(d.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d.png);
    // Makes png_read_image run every interlace pass, so each row ends up complete.
    png_set_interlace_handling(d.png);
    // Updates info so the channel count and row size describe the transformed output.
    png_read_update_info(d.png, d.info);
    return true;
}

bool readRows(PngDecoder& d, png_bytepp rows) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_read_image(d.png, rows);
    // The end chunk is not read: every pixel is decoded, and trailing damage would only cost
    // a picture that is already whole.
    return true;
}

uint8_t overWhite(uint8_t colour, uint8_t alpha) {
    // Blends the colour with white by alpha, rounding. For example, colour 0 at alpha 128 gives (0
    // + 255*127 + 127) / 255 = 127; alpha 255 keeps the colour and alpha 0 gives 255.
    return static_cast<uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Expects tightly packed RGBA rows of width * 4 bytes, the layout decodePng gives its rgba buffer.
void compositeOverWhite(const uint8_t* rgba, RgbImage& image) {
    for (int32_t y = 0; y < image.height; ++y) {
        Rgb8* out = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, rgba += 4)
            out[x] = {overWhite(rgba[0], rgba[3]), overWhite(rgba[1], rgba[3]), overWhite(rgba[2], rgba[3])};
    }
}

class PngEncoder {
public:
    PngEncoder() {
        // Preset for the same reason as in PngDecoder: if creation fails, no callback has written
        // a message.
        std::strcpy(errors.message, "out of memory");
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, ignoreWarning);
        if (png) info = png_create_info_struct(png);
    }
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    ~PngEncoder() { png_destroy_write_struct(&png, &info); }

    bool created() const { return png && info; }

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors{};
};

bool writeRows(PngEncoder& e, std::FILE* file, const RgbImage& image) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    png_init_io(e.png, file);
    // Declares 8-bit, non-interlaced RGB, so each image row is passed to png_write_row as it is.
    png_set_IHDR(e.png, e.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(e.png, e.info);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(e.png, reinterpret_cast<png_const_bytep>(image.row(y)));
    png_write_end(e.png, e.info);
    return true;
}

}  // namespace

LoadResult decodePng(const uint8_t* data, size_t size, const DecodeLimits& limits, RgbImage& out) {
    PngDecoder d(data, size);
    if (!d.created()) return LoadResult::failure(LoadError::outOfMemory, d.errors.message);
    if (!readHeader(d)) return d.failure();

    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    // Checked before requestRgb and any allocation. For example, 40000 x 10 exceeds the side
    // limit, and 20000 x 20000 = 400,000,000 pixels exceeds the default 100,000,000.
    if (width > static_cast<png_uint_32>(limits.maxSide) || height > static_cast<png_uint_32>(limits.maxSide) ||
        static_cast<int64_t>(width) * height > limits.maxPixels)
        return LoadResult::failure(LoadError::tooLarge, "picture too large: " + std::to_string(width) + " x " +
                                                            std::to_string(height));
    if (!requestRgb(d)) return d.failure();
    const int channels = png_get_channels(d.png, d.info);
    // Makes sure each row libpng writes is exactly width * channels bytes, the size of the buffers
    // the row pointers below point into.
    if ((channels != 3 && channels != 4) || png_get_rowbytes(d.png, d.info) != size_t{width} * channels)
        return LoadResult::failure(LoadError::damaged, "unsupported PNG layout");

    RgbImage image;
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    try {
        image = RgbImage(static_cast<int32_t>(width), static_cast<int32_t>(height));
        // A picture with alpha decodes into a separate RGBA buffer that is composited afterwards;
        // an opaque one decodes straight into the image rows.
        if (channels == 4) rgba.resize(size_t{width} * height * 4);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return LoadResult::failure(LoadError::outOfMemory, "out of memory for the picture");
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = channels == 4 ? rgba.data() + size_t{y} * width * 4
                                : reinterpret_cast<png_bytep>(image.row(static_cast<int32_t>(y)));
    if (!readRows(d, rows.data())) return d.failure();
    if (channels == 4) compositeOverWhite(rgba.data(), image);
    // out is replaced only after every step has succeeded.
    out = std::move(image);
    return LoadResult::success();
}

bool encodePng(const RgbImage& image, std::FILE* file, std::string& error) {
    PngEncoder e;
    // When creation failed, writeRows is skipped and the preset out-of-memory message is returned.
    if (e.created() && writeRows(e, file, image)) return true;
    error = e.errors.message;
    return false;
}

}  // namespace rotalux::codecs::detail
