/*
 * Reads a picture file into memory under a size cap and identifies its raster format from its
 * first bytes. Only a recognised format is handed to Magick++, with the format named, so the
 * library never picks a reader by itself. The library's process-wide limits are set before any
 * decoding. A ping then checks the first frame's declared size before any pixel is decoded, and
 * the size is checked again after decoding. A picture with transparency is flattened over white
 * and copied out as 8-bit RGB. Every failure, including a library exception, becomes false and a
 * message that starts with the path.
 */
#include "storage/image_library_reader.h"

#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "codecs/picture_codecs.h"

namespace Vortiq {

namespace {

namespace codecs = rotalux::codecs;

// No raster file a user imports comes near this; it bounds what is read into memory.
constexpr int64_t kMaxFileBytes = 512LL << 20;
// Enough for the largest picture the limits admit (16-bit samples, four channels).
constexpr int64_t kMaxLibraryMemory = codecs::kMaxPicturePixels * 8;

// True only when at least length bytes are present and they match; the size test keeps memcmp
// inside the buffer, and the explicit length lets a pattern with a zero byte in it be compared in
// full.
bool startsWith(const uint8_t* data, size_t size, const char* text, size_t length) {
    return size >= length && std::memcmp(data, text, length) == 0;
}

// Closes the descriptor when the scope ends, so every early return in readFile releases the file;
// a negative value from a failed open is not closed. Copying is deleted so one descriptor is never
// closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& message) {
    // O_NONBLOCK keeps open from waiting on a FIFO or device that has no writer, and the S_ISREG
    // test below then refuses such a file; O_CLOEXEC keeps the descriptor out of any child
    // process.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    // errno is read straight after whichever of open or fstat failed, before another call can
    // change it.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        message = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        message = "not a regular file";
        return false;
    }
    // Checked before the resize, so the buffer never grows past the cap whatever size the file
    // claims.
    if (status.st_size > kMaxFileBytes) {
        message = "the file is larger than any picture the program reads";
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    // A short read continues with the rest, and EINTR restarts the call. A zero return means the
    // file ended early, for example because it shrank after fstat, and the buffer is cut to what
    // arrived, so it can end up shorter than st_size but never longer.
    while (done < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            message = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

// Zero in either side fails. The area is multiplied in 64 bits, so the test stays exact even when
// both sides are at kMaxPictureSide.
bool withinLimits(size_t width, size_t height) {
    return width > 0 && height > 0 && width <= static_cast<size_t>(codecs::kMaxPictureSide) &&
           height <= static_cast<size_t>(codecs::kMaxPictureSide) &&
           static_cast<int64_t>(width) * static_cast<int64_t>(height) <= codecs::kMaxPicturePixels;
}

}  // namespace

// Signatures are tried in a fixed order and the first match wins. Each test checks the size first,
// so an empty or short buffer gives the empty string. WEBP needs 12 bytes because its tag sits at
// offset 8.
std::string imageLibraryFormatOf(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "JPEG";
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6)) return "GIF";
    if (startsWith(data, size, "BM", 2)) return "BMP";
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4)) return "TIFF";
    if (size >= 12 && startsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0) return "WEBP";
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n'))
        return "PNM";
    return {};
}

void limitImageLibrary() {
    static std::once_flag once;
    // call_once makes concurrent first callers, such as several writer threads, wait until the
    // limits are in place; later calls do nothing.
    std::call_once(once, [] {
        Magick::ResourceLimits::width(static_cast<MagickCore::MagickSizeType>(codecs::kMaxPictureSide));
        Magick::ResourceLimits::height(static_cast<MagickCore::MagickSizeType>(codecs::kMaxPictureSide));
        Magick::ResourceLimits::area(static_cast<MagickCore::MagickSizeType>(codecs::kMaxPicturePixels));
        Magick::ResourceLimits::memory(static_cast<MagickCore::MagickSizeType>(kMaxLibraryMemory));
        // Pixels never go to a temporary file: a full temporary folder would end the process
        // with a bus error on the mapped file, and a disk cache is what lets a hostile size run
        // for minutes.
        Magick::ResourceLimits::map(0);
        Magick::ResourceLimits::disk(0);
        // Caps how many images one read may hold in its list, on top of the first-frame selection
        // set before each read.
        Magick::ResourceLimits::listLength(10000);
    });
}

bool readWithImageLibrary(const std::string& path, rotalux::RgbImage& picture, std::string* error) {
    // Always returns false, so each failure path is a single return; the message is only stored
    // when error is non-null.
    auto fail = [&](const std::string& reason) {
        if (error) *error = "cannot read " + path + ": " + reason;
        return false;
    };
    std::vector<uint8_t> bytes;
    std::string message;
    if (!readFile(path, bytes, message)) return fail(message);
    const std::string format = imageLibraryFormatOf(bytes.data(), bytes.size());
    if (format.empty()) return fail(bytes.empty() ? "the file is empty" : "not a picture in a supported format");
    limitImageLibrary();
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        // The vector is emptied before decoding so its memory is not held beside the decoded
        // pixels; only the blob is read from here on.
        bytes = {};
        Magick::Image image;
        image.magick(format);
        // Only the first frame; its declared size is checked before any pixel is decoded.
        image.subImage(0);
        image.subRange(1);
        try {
            // A ping reads the attributes without the pixels. A warning is ignored because the
            // size is tested next anyway, while an error reaches the outer catch.
            image.ping(blob);
        } catch (const Magick::Warning&) {
        }
        if (!withinLimits(image.columns(), image.rows()))
            return fail("the picture's size " + std::to_string(image.columns()) + " x " +
                        std::to_string(image.rows()) + " is above the limits");
        try {
            image.read(blob);
        } catch (const Magick::Warning&) {
            // The picture was read; the library only complains about something beside it.
        }
        // isValid is false when decoding produced no picture.
        if (!image.isValid() || !withinLimits(image.columns(), image.rows())) return fail("no picture in the file");
        // matte() reports an alpha channel; compositing onto an opaque white canvas of the same
        // size leaves an opaque picture.
        if (image.matte()) {
            // Transparent parts are shown over white, as the codecs do for PNG.
            Magick::Image background(Magick::Geometry(image.columns(), image.rows()), Magick::Color("white"));
            background.composite(image, 0, 0, Magick::OverCompositeOp);
            image = background;
        }
        // The casts stay in range because withinLimits bounded both sides. write copies columns x
        // rows pixels as consecutive 8-bit R, G, B values into the buffer.
        rotalux::RgbImage pixels(static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows()));
        image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::CharPixel, pixels.pixels);
        // picture is assigned only here, so on any failure the caller's picture stays as it was.
        picture = std::move(pixels);
        return true;
    } catch (const std::exception& e) {
        // Library errors and allocation failures from the decoding or the copies arrive here.
        return fail(e.what());
    }
}

}  // namespace Vortiq
