#pragma once
// Helpers for the codec tests: byte files, PNG fixtures written straight with libpng, JPEG
// marker surgery and picture similarity.

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/frame_image.h"

namespace rotalux::test {

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> folderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Peak signal-to-noise ratio in dB over all channels; infinity for identical pictures.
inline double psnr(const RgbImage& a, const RgbImage& b) {
    double squared = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            Rgb8 p = a.at(x, y), q = b.at(x, y);
            for (int d : {p.red - q.red, p.green - q.green, p.blue - q.blue}) squared += double(d) * d;
        }
    if (squared == 0) return INFINITY;
    double mean = squared / (3.0 * a.width * a.height);
    return 10 * std::log10(255.0 * 255.0 / mean);
}

inline bool near(Rgb8 actual, Rgb8 expected, int tolerance) {
    return std::abs(actual.red - expected.red) <= tolerance && std::abs(actual.green - expected.green) <= tolerance &&
           std::abs(actual.blue - expected.blue) <= tolerance;
}

// A PNG of any stored layout. rows holds the packed samples of each row as PNG stores them
// (16-bit samples big-endian).
struct PngFixture {
    PngFixture() = default;
    PngFixture(int width, int height, int colourType, int bitDepth, std::vector<Bytes> rows,
               std::vector<png_color> palette = {}, Bytes paletteAlpha = {})
        : width(width), height(height), colourType(colourType), bitDepth(bitDepth), rows(std::move(rows)),
          palette(std::move(palette)), paletteAlpha(std::move(paletteAlpha)) {}

    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    Bytes paletteAlpha;  // tRNS entries for a palette picture
    bool interlaced = false;
};

inline bool writePng(const std::string& path, const PngFixture& fixture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
                     fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!fixture.palette.empty())
            png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
        if (!fixture.paletteAlpha.empty())
            png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()), nullptr);
        png_write_info(png, info);
        std::vector<png_bytep> rowPointers;
        for (const Bytes& row : fixture.rows) rowPointers.push_back(const_cast<png_bytep>(row.data()));
        png_write_image(png, rowPointers.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

// Replaces the width and height in a PNG's header chunk and mends its checksum.
inline void setPngSize(Bytes& png, uint32_t width, uint32_t height) {
    const size_t ihdrData = 16;  // signature 8, chunk length 4, chunk type 4
    for (int i = 0; i < 4; ++i) {
        png[ihdrData + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[ihdrData + 4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    uLong crc = crc32(0, png.data() + 12, 4 + 13);
    for (int i = 0; i < 4; ++i) png[ihdrData + 13 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Replaces the height and width in a JPEG's first start-of-frame marker.
inline bool setJpegSize(Bytes& jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = height >> 8;
            jpeg[i + 6] = height & 0xFF;
            jpeg[i + 7] = width >> 8;
            jpeg[i + 8] = width & 0xFF;
            return true;
        }
    }
    return false;
}

// Inserts an APP1 EXIF block whose first directory holds an unrelated tag followed by the
// orientation tag, right after the start-of-image marker.
inline Bytes withExifOrientation(const Bytes& jpeg, uint16_t orientation, bool bigEndian) {
    Bytes tiff;
    auto put16 = [&](uint16_t v) {
        if (bigEndian) tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
        else tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) { put16(uint16_t(v >> 16)); put16(uint16_t(v)); }
        else { put16(uint16_t(v)); put16(uint16_t(v >> 16)); }
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(42);
    put32(8);  // first directory right after the header
    put16(2);  // two entries
    put16(0x010F); put16(2); put32(4); tiff.insert(tiff.end(), {'C', 'a', 'm', 0});  // Make, ASCII
    put16(0x0112); put16(3); put32(1); put16(orientation); put16(0);
    put32(0);  // no next directory

    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);

    Bytes spliced(jpeg.begin(), jpeg.begin() + 2);
    spliced.insert(spliced.end(), segment.begin(), segment.end());
    spliced.insert(spliced.end(), jpeg.begin() + 2, jpeg.end());
    return spliced;
}

}  // namespace rotalux::test
