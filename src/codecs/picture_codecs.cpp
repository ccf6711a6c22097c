/*
 * Loads JPEG and PNG pictures from a path or from memory and saves them, choosing the codec by the
 * first bytes of the data. A file load opens the path, checks that it is a regular file, sizes a
 * buffer from its stat size, reads only the first eight bytes to recognise the format, then reads
 * the rest and hands everything to decode. withPath then adds the path to decoder messages. A save
 * runs open, encode and commit on a detail::AtomicFile in that order, stopping at the first
 * failure, and gives the message one "cannot write" prefix.
 */
#include "codecs/picture_codecs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/atomic_file.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"

namespace rotalux::codecs {
namespace {

constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Eight bytes, the longer of the two signatures, so a single head read can recognise either
// format.
constexpr size_t kSignatureBytes = sizeof kPngSignature;

template <size_t N>
bool startsWith(const uint8_t* data, size_t size, const uint8_t (&signature)[N]) {
    // Data shorter than the signature never matches, so empty or tiny input is reported as unknown
    // and is never read past its end.
    return size >= N && std::memcmp(data, signature, N) == 0;
}

// Owns one descriptor and closes it on every return path of readPictureFile. A negative value,
// which is what a failed open gives, is not closed. Copying is deleted so the descriptor is closed
// only once.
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

LoadResult readFailure(const std::string& path) {
    return LoadResult::failure(LoadError::cannotRead, "cannot read " + path + ": " + std::strerror(errno));
}

// Reads up to size bytes; fewer only at the end of the file.
ssize_t readFully(int fd, uint8_t* target, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, target + done, size - done);
        // An interrupted read is retried instead of being reported as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // End of file: the count read so far comes back, possibly below size.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Reads the whole file, after its first bytes have shown it to be a picture, so a large file
// of another kind is refused without reading it all.
LoadResult readPictureFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return readFailure(path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return readFailure(path);
    if (!S_ISREG(status.st_mode))
        return LoadResult::failure(LoadError::cannotRead, "cannot read " + path + ": not a regular file");
    try {
        // At least eight bytes even for an empty or tiny file, so the head read always fits. For
        // example, a 3-byte file gets an 8-byte buffer, and the resize further down trims it back
        // to 3.
        bytes.resize(std::max<size_t>(static_cast<size_t>(status.st_size), kSignatureBytes));
    } catch (const std::bad_alloc&) {
        return LoadResult::failure(LoadError::outOfMemory, "out of memory reading " + path);
    }
    ssize_t head = readFully(file.get(), bytes.data(), kSignatureBytes);
    if (head < 0) return readFailure(path);
    // With a head of fewer than eight bytes a JPEG can still be recognised, since its signature is
    // three bytes, but a PNG never can.
    if (detectPictureFormat(bytes.data(), static_cast<size_t>(head)) == PictureFormat::unknown)
        return LoadResult::failure(LoadError::notAPicture,
                                   head == 0 ? path + " is empty" : path + " is neither a JPEG nor a PNG picture");
    // Continues from where the head read stopped and fills the rest of the buffer.
    ssize_t rest = readFully(file.get(), bytes.data() + head, bytes.size() - static_cast<size_t>(head));
    if (rest < 0) return readFailure(path);
    bytes.resize(static_cast<size_t>(head + rest));
    return LoadResult::success();
}

LoadResult withPath(LoadResult result, const std::string& path) {
    // readPictureFile's cannotRead and notAPicture messages already name the path, so only decoder
    // failures get the prefix.
    if (!result && result.error != LoadError::cannotRead && result.error != LoadError::notAPicture)
        result.message = path + ": " + result.message;
    return result;
}

LoadResult decode(const uint8_t* data, size_t size, const DecodeLimits& limits, int minWidth, int minHeight,
                  RgbImage& out) {
    switch (detectPictureFormat(data, size)) {
        case PictureFormat::jpeg: return detail::decodeJpeg(data, size, limits, minWidth, minHeight, out);
        case PictureFormat::png: return detail::decodePng(data, size, limits, out);
        case PictureFormat::unknown: break;
    }
    return LoadResult::failure(LoadError::notAPicture, size == 0 ? "no data" : "neither a JPEG nor a PNG picture");
}

LoadResult loadFile(const std::string& path, int minWidth, int minHeight, RgbImage& out) {
    std::vector<uint8_t> bytes;
    if (LoadResult read = readPictureFile(path, bytes); !read) return read;
    // File loads always use the default limits; only loadPictureFromMemory takes limits from its
    // caller.
    return withPath(decode(bytes.data(), bytes.size(), DecodeLimits{}, minWidth, minHeight, out), path);
}

using Encoder = bool (*)(const RgbImage&, std::FILE*, int, std::string&);

bool save(const RgbImage& image, const std::string& path, int quality, Encoder encode, std::string* error) {
    std::string message;
    bool saved = false;
    if (image.empty()) {
        message = "cannot write " + path + ": the picture is empty";
    } else {
        detail::AtomicFile file;
        // Short-circuit order: encoding runs only after a successful open, and commit only after a
        // successful encode.
        saved = file.open(path, message) && encode(image, file.stream(), quality, message) && file.commit(message);
        // A message that already begins with "cannot write" is kept as it is; any other message
        // gets that prefix and the path.
        if (!saved && message.rfind("cannot write", 0) != 0) message = "cannot write " + path + ": " + message;
    }
    // The message is dropped when the caller passed no error pointer.
    if (!saved && error) *error = message;
    return saved;
}

// Adapts encodePng to the Encoder signature; the quality argument is ignored.
bool encodePngIgnoringQuality(const RgbImage& image, std::FILE* file, int, std::string& error) {
    return detail::encodePng(image, file, error);
}

}  // namespace

PictureFormat detectPictureFormat(const uint8_t* data, size_t size) {
    if (startsWith(data, size, kJpegSignature)) return PictureFormat::jpeg;
    if (startsWith(data, size, kPngSignature)) return PictureFormat::png;
    return PictureFormat::unknown;
}

LoadResult loadPicture(const std::string& path, RgbImage& out) { return loadFile(path, 0, 0, out); }

LoadResult loadPictureFromMemory(const uint8_t* data, size_t size, RgbImage& out, const DecodeLimits& limits) {
    return decode(data, size, limits, 0, 0, out);
}

LoadResult loadJpegScaled(const std::string& path, int minWidth, int minHeight, RgbImage& out) {
    // Zero would mean "full size" to the decoder; any reduction satisfies a minimum of zero.
    return loadFile(path, std::max(minWidth, 1), std::max(minHeight, 1), out);
}

bool saveJpeg(const RgbImage& image, const std::string& path, int quality, std::string* error) {
    // For example, 150 becomes 100 and 0 becomes 1.
    return save(image, path, std::clamp(quality, 1, 100), detail::encodeJpeg, error);
}

bool savePng(const RgbImage& image, const std::string& path, std::string* error) {
    return save(image, path, 0, encodePngIgnoringQuality, error);
}

}  // namespace rotalux::codecs
