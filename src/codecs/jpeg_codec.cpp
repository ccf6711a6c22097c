#include "codecs/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "codecs/exif_orientation.h"

// libjpeg reports a fatal error through a callback that must not return; ours jumps back to
// the setjmp of the function that called into libjpeg. Such functions hold only trivially
// destructible locals, because longjmp would skip destructors.

namespace rotalux::codecs::detail {
namespace {

// Each progressive scan is decoded over the whole picture; a small file made of thousands
// of tiny scans would otherwise keep a thread busy for minutes. Real encoders use about 10.
constexpr int kMaxScans = 1000;
// Saving APP1 markers whole lets the EXIF block be parsed after the header is read.
constexpr unsigned kMaxMarkerLength = 0xFFFF;
// Multi-scan pictures keep every DCT coefficient in memory (2 bytes per sample, up to four
// components); the limit keeps that in proportion to the picture size limit.
constexpr long kCoefficientBytesPerPixel = 4 * sizeof(JCOEF);
constexpr long kMemoryMargin = 64L << 20;

// From this quality on, colour is kept at full resolution: whoever asks for that much
// quality also wants sharp colour edges (product outlines, logo text), and halving the
// colour resolution would cost more than the quantisation does.
constexpr int kFullColourQuality = 90;

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
constexpr size_t kExifSignatureSize = 6;

struct JpegErrors {
    jpeg_error_mgr base;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    LoadError kind;
};

JpegErrors& errorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

[[noreturn]] void jumpBack(j_common_ptr info, LoadError kind) {
    errorsOf(info).kind = kind;
    std::longjmp(errorsOf(info).jump, 1);
}

LoadError kindOf(int messageCode) {
    switch (messageCode) {
        case JERR_OUT_OF_MEMORY: return LoadError::outOfMemory;
        case JERR_IMAGE_TOO_BIG:
        case JERR_NO_BACKING_STORE: return LoadError::tooLarge;  // the coefficient memory limit
        default: return LoadError::damaged;
    }
}

[[noreturn]] void onError(j_common_ptr info) {
    info->err->format_message(info, errorsOf(info).message);
    jumpBack(info, kindOf(info->err->msg_code));
}

void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace output
    switch (info->err->msg_code) {
        // Pixel data is missing: libjpeg would carry on and fill the rest with grey.
        case JWRN_HIT_MARKER:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
            info->err->format_message(info, errorsOf(info).message);
            jumpBack(info, LoadError::damaged);
        default:
            ++info->err->num_warnings;
    }
}

void checkScanCount(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= kMaxScans) return;
    std::snprintf(errorsOf(info).message, JMSG_LENGTH_MAX, "more than %d scans", kMaxScans);
    jumpBack(info, LoadError::damaged);
}

// The whole file is in memory; past its end the decoder sees an end marker, so a file that
// lacks only its end marker decodes cleanly and a cut one reports missing data.
void ignoreSource(j_decompress_ptr) {}
boolean supplyEndMarker(j_decompress_ptr info) {
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}
void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    if (static_cast<size_t>(count) > info->src->bytes_in_buffer) {
        supplyEndMarker(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<size_t>(count);
}

void installErrors(jpeg_error_mgr* base, JpegErrors& errors) {
    jpeg_std_error(base);
    base->error_exit = onError;
    base->emit_message = onMessage;
    std::strcpy(errors.message, "unknown JPEG error");
}

class JpegDecoder {
public:
    JpegDecoder(const uint8_t* data, size_t size) {
        info.err = &errors.base;
        installErrors(&errors.base, errors);
        source.init_source = ignoreSource;
        source.fill_input_buffer = supplyEndMarker;
        source.skip_input_data = skipInput;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = ignoreSource;
        source.next_input_byte = data;
        source.bytes_in_buffer = size;
        progress.progress_monitor = checkScanCount;
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() { jpeg_destroy_decompress(&info); }

    LoadResult failure() const { return LoadResult::failure(errors.kind, errors.message); }

    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
};

bool readHeader(JpegDecoder& d, long memoryLimit) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.info.src = &d.source;
    d.info.progress = &d.progress;
    d.info.mem->max_memory_to_use = memoryLimit;
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, kMaxMarkerLength);
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool computeOutputSize(JpegDecoder& d) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

uint8_t product(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Adobe applications store CMYK inverted (255 = no ink); others store the ink itself.
void cmykToRgb(const uint8_t* cmyk, Rgb8* rgb, JDIMENSION width, bool inverted) {
    const uint8_t flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        uint8_t black = cmyk[3] ^ flip;
        rgb[x] = {product(cmyk[0] ^ flip, black), product(cmyk[1] ^ flip, black),
                  product(cmyk[2] ^ flip, black)};
    }
}

bool decodeRows(JpegDecoder& d, RgbImage& image, uint8_t* cmykRow) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        Rgb8* target = image.row(static_cast<int32_t>(d.info.output_scanline));
        JSAMPROW row = cmykRow ? cmykRow : reinterpret_cast<JSAMPROW>(target);
        jpeg_read_scanlines(&d.info, &row, 1);
        if (cmykRow) cmykToRgb(cmykRow, target, d.info.output_width, d.info.saw_Adobe_marker);
    }
    // The end of the file is not read: every pixel is decoded, and trailing damage would
    // only cost a picture that is already whole.
    return true;
}

int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        bool exif = marker->marker == JPEG_APP0 + 1 && marker->data_length >= kExifSignatureSize &&
                    std::memcmp(marker->data, "Exif\0\0", kExifSignatureSize) == 0;
        if (exif) return exifOrientation(marker->data, marker->data_length);
    }
    return 1;
}

JDIMENSION reducedSide(JDIMENSION side, unsigned denominator) {
    return (side + denominator - 1) / denominator;
}

unsigned chooseReduction(const jpeg_decompress_struct& info, bool swapped, int minWidth, int minHeight) {
    if (swapped) std::swap(minWidth, minHeight);
    for (unsigned denominator : {8u, 4u, 2u}) {
        if (static_cast<int64_t>(reducedSide(info.image_width, denominator)) >= minWidth &&
            static_cast<int64_t>(reducedSide(info.image_height, denominator)) >= minHeight)
            return denominator;
    }
    return 1;
}

LoadResult checkSize(const jpeg_decompress_struct& info, const DecodeLimits& limits) {
    int64_t pixels = static_cast<int64_t>(info.image_width) * info.image_height;
    if (info.image_width > static_cast<JDIMENSION>(limits.maxSide) ||
        info.image_height > static_cast<JDIMENSION>(limits.maxSide) || pixels > limits.maxPixels)
        return LoadResult::failure(LoadError::tooLarge,
                                   "picture too large: " + std::to_string(info.image_width) + " x " +
                                       std::to_string(info.image_height));
    return LoadResult::success();
}

class JpegEncoder {
public:
    JpegEncoder() {
        info.err = &errors.base;
        installErrors(&errors.base, errors);
    }
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;
    ~JpegEncoder() { jpeg_destroy_compress(&info); }

    jpeg_compress_struct info{};
    JpegErrors errors{};
};

bool writeRows(JpegEncoder& e, std::FILE* file, const RgbImage& image, int quality) {
    if (setjmp(e.errors.jump)) return false;
    jpeg_create_compress(&e.info);
    jpeg_stdio_dest(&e.info, file);
    e.info.image_width = static_cast<JDIMENSION>(image.width);
    e.info.image_height = static_cast<JDIMENSION>(image.height);
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    if (quality >= kFullColourQuality) {
        e.info.comp_info[0].h_samp_factor = 1;
        e.info.comp_info[0].v_samp_factor = 1;
    }
    e.info.optimize_coding = TRUE;  // about a tenth smaller for a little encoding time
    jpeg_start_compress(&e.info, TRUE);
    while (e.info.next_scanline < e.info.image_height) {
        // libjpeg takes non-const rows but only reads them.
        auto row = reinterpret_cast<JSAMPROW>(const_cast<Rgb8*>(image.row(static_cast<int32_t>(e.info.next_scanline))));
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

LoadResult decodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, int minWidth,
                      int minHeight, RgbImage& out) {
    JpegDecoder d(data, size);
    long memoryLimit = static_cast<long>(limits.maxPixels) * kCoefficientBytesPerPixel + kMemoryMargin;
    if (!readHeader(d, memoryLimit)) return d.failure();
    if (LoadResult fits = checkSize(d.info, limits); !fits) return fits;

    const int orientation = orientationOf(d.info);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (minWidth > 0 || minHeight > 0) {
        d.info.scale_num = 1;
        d.info.scale_denom = chooseReduction(d.info, swapsSides(orientation), minWidth, minHeight);
    }
    if (!computeOutputSize(d)) return d.failure();
    if (d.info.output_components != (cmyk ? 4 : 3))
        return LoadResult::failure(LoadError::damaged, "unsupported JPEG colour layout");

    RgbImage stored;
    std::vector<uint8_t> cmykRow;
    try {
        stored = RgbImage(static_cast<int32_t>(d.info.output_width), static_cast<int32_t>(d.info.output_height));
        if (cmyk) cmykRow.resize(static_cast<size_t>(d.info.output_width) * 4);
    } catch (const std::bad_alloc&) {
        return LoadResult::failure(LoadError::outOfMemory, "out of memory for the picture");
    }
    if (!decodeRows(d, stored, cmyk ? cmykRow.data() : nullptr)) return d.failure();

    RgbImage upright;
    if (!applyOrientation(stored, orientation, upright))
        return LoadResult::failure(LoadError::outOfMemory, "out of memory turning the picture upright");
    out = std::move(upright);
    return LoadResult::success();
}

bool encodeJpeg(const RgbImage& image, std::FILE* file, int quality, std::string& error) {
    JpegEncoder e;
    if (writeRows(e, file, image, quality)) return true;
    error = e.errors.message;
    return false;
}

}  // namespace rotalux::codecs::detail
