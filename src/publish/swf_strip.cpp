/*
 * Checks a whole .swf's 8-byte header and declared length, inflates a zlib body when needed, and
 * splits the body into the movie header and a list of tags. It then drops every picture-defining
 * tag whose character id no SymbolClass or ExportAssets tag links, unless some tag in the movie
 * might refer to a picture by its id. The kept tags are recompressed behind a copy of the header
 * marked 'C' with the new length. The path overload reads the file, runs the byte overload, then
 * replaces the file by writing a temporary beside it, syncing it and renaming it over the
 * original. Every failure fills the result's error and leaves `out` empty or the file untouched.
 */
#include "publish/swf_strip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace Vortiq {
namespace {

// The header is a 3-byte signature ('F' or 'C' followed by "WS"), a version byte and a
// little-endian 32-bit declared length that counts the whole uncompressed file, header included.
constexpr size_t kHeaderBytes = 8;
// A single-file player of a few hundred big pictures stays far below this.
constexpr uint64_t kMaxSwfBytes = 1ull << 30;

// Tag codes of the SWF format. Only the codes named here are classified below; any other code
// counts as one that may refer to a picture.
enum TagCode : uint16_t {
    kEnd = 0, kShowFrame = 1, kDefineBits = 6, kJpegTables = 8, kSetBackgroundColor = 9,
    kDefineText = 11, kDefineSound = 14, kStartSound = 15, kSoundStreamHead = 18, kSoundStreamBlock = 19,
    kDefineBitsLossless = 20, kDefineBitsJpeg2 = 21, kProtect = 24, kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36, kDefineEditText = 37, kProductInfo = 41, kFrameLabel = 43,
    kSoundStreamHead2 = 45, kDefineFont2 = 48, kExportAssets = 56, kEnableDebugger = 58,
    kDebugId = 63, kEnableDebugger2 = 64, kScriptLimits = 65, kFileAttributes = 69, kDoAbcOld = 72,
    kDefineFontAlignZones = 73, kDefineFont3 = 75, kSymbolClass = 76, kMetadata = 77, kDoAbc = 82,
    kDefineSceneAndFrameLabelData = 86, kDefineBinaryData = 87, kDefineFontName = 88,
    kDefineBitsJpeg4 = 90, kDefineFont4 = 91,
};

// The six tags that define a bitmap character. Each body starts with the 16-bit character id that
// the removal pass looks up in the linked set.
bool isPictureTag(uint16_t code) {
    switch (code) {
        case kDefineBits: case kDefineBitsJpeg2: case kDefineBitsJpeg3: case kDefineBitsJpeg4:
        case kDefineBitsLossless: case kDefineBitsLossless2:
            return true;
        default:
            return false;
    }
}

// Tags known not to refer to a picture by its id. Anything else (a shape's bitmap fill, a
// sprite, a button, a placement, an unknown tag) might, so removal is skipped when one occurs.
bool cannotReferToPictures(uint16_t code) {
    switch (code) {
        case kEnd: case kShowFrame: case kJpegTables: case kSetBackgroundColor: case kDefineText:
        case kDefineSound: case kStartSound: case kSoundStreamHead: case kSoundStreamBlock: case kProtect:
        case kDefineEditText: case kProductInfo: case kFrameLabel: case kSoundStreamHead2: case kDefineFont2:
        case kExportAssets: case kEnableDebugger: case kDebugId: case kEnableDebugger2: case kScriptLimits:
        case kFileAttributes: case kDoAbcOld: case kDefineFontAlignZones: case kDefineFont3: case kSymbolClass:
        case kMetadata: case kDoAbc: case kDefineSceneAndFrameLabelData: case kDefineBinaryData:
        case kDefineFontName: case kDefineFont4:
            return true;
        // Picture definitions count as harmless too, because defining a picture refers to no other
        // picture's id. A movie made only of pictures and the listed tags therefore keeps removal
        // enabled.
        default:
            return isPictureTag(code);
    }
}

// SWF integers are little-endian. Callers must already have checked that 2 or 4 bytes remain at p.
uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Used only to patch the new declared length into the copied header.
void writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offsets are into the decompressed body. The range from start to bodyStart + bodyLength spans the
// whole tag with its header, which the copy loop reuses unchanged.
struct Tag {
    uint16_t code = 0;
    size_t start = 0;     // of the tag header within the body
    size_t bodyStart = 0;
    size_t bodyLength = 0;
};

// Splits the body (everything after the 8-byte file header) into the movie header and tags.
bool readTags(const std::vector<uint8_t>& body, size_t& movieHeaderBytes, std::vector<Tag>& tags, std::string& error) {
    if (body.empty()) {
        error = "the file has no movie header";
        return false;
    }
    // The frame-size RECT starts with a 5-bit field giving the bit width of each of its four
    // coordinates. For example, a first byte of 0x78 gives 15 bits each, so 5 + 60 = 65 bits,
    // which is 9 bytes; adding 2 bytes of frame rate and 2 of frame count gives a 13-byte movie
    // header.
    const size_t rectBits = 5 + 4 * static_cast<size_t>(body[0] >> 3);
    movieHeaderBytes = (rectBits + 7) / 8 + 4;  // frame size, frame rate, frame count
    size_t position = movieHeaderBytes;
    if (position > body.size()) {
        error = "the movie header is cut short";
        return false;
    }
    // Stops at the end tag or at the end of the body. Bytes after an end tag are not listed, so
    // the copy loop leaves them out of the output.
    while (position < body.size()) {
        if (body.size() - position < 2) {
            error = "a tag header is cut short";
            return false;
        }
        Tag tag;
        tag.start = position;
        // A short tag header is one 16-bit word: the upper 10 bits are the code and the lower 6
        // the length. For example, 0x0040 is code 1 (ShowFrame) with length 0. A length of 0x3f
        // means a 32-bit length follows.
        const uint16_t codeAndLength = readU16(&body[position]);
        tag.code = codeAndLength >> 6;
        tag.bodyLength = codeAndLength & 0x3f;
        position += 2;
        if (tag.bodyLength == 0x3f) {
            if (body.size() - position < 4) {
                error = "a tag header is cut short";
                return false;
            }
            tag.bodyLength = readU32(&body[position]);
            position += 4;
        }
        // Compared against the remaining size rather than position + bodyLength, so a 32-bit
        // length near 4 GiB cannot overflow the sum.
        if (tag.bodyLength > body.size() - position) {
            error = "a tag runs past the end of the file";
            return false;
        }
        tag.bodyStart = position;
        position += tag.bodyLength;
        tags.push_back(tag);
        if (tag.code == kEnd) break;
    }
    return true;
}

// The character ids that SymbolClass and ExportAssets tags link to names.
bool collectLinkedIds(const std::vector<uint8_t>& body, const Tag& tag, std::set<uint16_t>& ids) {
    // Body layout: a 16-bit count, then for each entry a 16-bit id and a NUL-terminated name. It
    // returns false as soon as an entry runs past the tag. Ids from all such tags collect into one
    // set, where duplicates collapse.
    const uint8_t* p = body.data() + tag.bodyStart;
    const uint8_t* end = p + tag.bodyLength;
    if (end - p < 2) return false;
    const uint16_t count = readU16(p);
    p += 2;
    for (uint16_t i = 0; i < count; ++i) {
        if (end - p < 2) return false;
        ids.insert(readU16(p));
        p += 2;
        const uint8_t* nul = std::find(p, end, uint8_t{0});
        if (nul == end) return false;
        p = nul + 1;
    }
    return true;
}

// The declared length counts the uncompressed file including its 8-byte header, so the body must
// inflate to exactly declaredLength - 8 bytes. A stream that produces fewer bytes, or would need
// more room, fails. The caller has already checked that swf holds at least 8 bytes.
bool inflateBody(const std::vector<uint8_t>& swf, size_t expectedBytes, std::vector<uint8_t>& body, std::string& error) {
    body.resize(expectedBytes);
    uLongf produced = static_cast<uLongf>(expectedBytes);
    const int status = uncompress(body.data(), &produced, swf.data() + kHeaderBytes, static_cast<uLong>(swf.size() - kHeaderBytes));
    if (status != Z_OK || produced != expectedBytes) {
        error = "the compressed body cannot be read (zlib " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// compressBound gives zlib's worst-case size, so the output buffer is never too small. After
// compression, out is trimmed to the header plus the bytes actually produced.
bool deflateInto(const std::vector<uint8_t>& header, const std::vector<uint8_t>& body, std::vector<uint8_t>& out,
                 std::string& error) {
    uLongf capacity = compressBound(static_cast<uLong>(body.size()));
    out.assign(header.begin(), header.end());
    out.resize(kHeaderBytes + capacity);
    const int status = compress2(out.data() + kHeaderBytes, &capacity, body.data(), static_cast<uLong>(body.size()), 9);
    if (status != Z_OK) {
        out.clear();
        error = "compression failed (zlib " + std::to_string(status) + ")";
        return false;
    }
    out.resize(kHeaderBytes + capacity);
    return true;
}

// Owns one descriptor and closes it on destruction. A negative value from a failed open is held
// but never closed. closeNow returns close's result, which matters for a written file, and sets
// the descriptor to -1 so the destructor does not close it a second time.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { closeNow(); }
    int get() const { return fd_; }
    bool closeNow() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// errno is read here, so callers call this right after the failing system call, before anything
// else can change it.
std::string lastSystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The size comes from fstat, then read runs in a loop because it may return fewer bytes than
// asked. EINTR is retried. A zero read before the size is reached means the file shrank.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        error = lastSystemError(path);
        return false;
    }
    // Also rejects directories and devices, whose st_size says nothing about readable content.
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > kMaxSwfBytes) {
        error = path + ": not a regular file of at most 1 GiB";
        return false;
    }
    data.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got == 0 ? path + ": the file shrank while being read" : lastSystemError(path);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// The temporary goes in the same directory, so the rename replaces the file in one step on one
// filesystem. mkstemp rewrites the XXXXXX in the string, which is why it gets the writable buffer.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    std::string temporary = path + ".strip-XXXXXX";
    FileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        error = lastSystemError(temporary);
        return false;
    }
    size_t done = 0;
    bool written = true;
    while (done < data.size() && written) {
        const ssize_t put = ::write(file.get(), data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        written = put > 0;
        if (written) done += static_cast<size_t>(put);
    }
    // The compiler's file is readable by everyone; mkstemp's file is not.
    written = written && ::fchmod(file.get(), 0644) == 0 && ::fsync(file.get()) == 0;
    // closeNow is evaluated first, so the descriptor is closed even after a failed write, and a
    // failing close still counts as a failure.
    written = file.closeNow() && written;
    // On any failure the temporary is unlinked and the original file stays as it was.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = lastSystemError(path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

SwfStripResult stripUnusedSwfBitmaps(const std::vector<uint8_t>& swf, std::vector<uint8_t>& out) {
    SwfStripResult result;
    out.clear();
    // Set before any check, so a failed result still reports the input size.
    result.bytesBefore = static_cast<int64_t>(swf.size());
    if (swf.size() < kHeaderBytes || swf[1] != 'W' || swf[2] != 'S') {
        result.error = "not a Flash movie";
        return result;
    }
    if (swf[0] == 'Z') {
        result.error = "LZMA-compressed movies are not supported";
        return result;
    }
    if (swf[0] != 'F' && swf[0] != 'C') {
        result.error = "not a Flash movie";
        return result;
    }
    const uint32_t declaredLength = readU32(&swf[4]);
    // The bound also caps the inflate buffer. For example, a 'C' file declaring 4 GiB is refused
    // before anything is allocated.
    if (declaredLength < kHeaderBytes || declaredLength > kMaxSwfBytes) {
        result.error = "the declared length is out of range";
        return result;
    }
    std::vector<uint8_t> body;
    if (swf[0] == 'C') {
        if (!inflateBody(swf, declaredLength - kHeaderBytes, body, result.error)) return result;
    } else {
        // The compiler's declared length is exact; a shorter or longer file is damaged.
        if (swf.size() != declaredLength) {
            result.error = "the file length differs from the declared length";
            return result;
        }
        body.assign(swf.begin() + kHeaderBytes, swf.end());
    }

    size_t movieHeaderBytes = 0;
    std::vector<Tag> tags;
    if (!readTags(body, movieHeaderBytes, tags, result.error)) return result;
    // A compiler cut off (a full disk) may still leave whole tags; only the end tag shows
    // that the movie is complete.
    if (tags.empty() || tags.back().code != kEnd) {
        result.error = "the movie ends before its end tag";
        return result;
    }

    // All tags are scanned before any removal, because a link to a picture may come after the
    // picture's own tag.
    std::set<uint16_t> linked;
    for (const Tag& tag : tags) {
        if ((tag.code == kSymbolClass || tag.code == kExportAssets) && !collectLinkedIds(body, tag, linked)) {
            result.error = "a symbol table is damaged";
            return result;
        }
        // A single such tag anywhere turns removal off for the whole movie; the tags are still
        // copied and recompressed.
        if (!cannotReferToPictures(tag.code)) result.removalSkipped = true;
    }

    // The movie header is kept byte for byte.
    std::vector<uint8_t> kept(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(movieHeaderBytes));
    for (const Tag& tag : tags) {
        // A picture tag shorter than 2 bytes has no id and is kept. For example, a
        // DefineBitsLossless with id 5 is dropped when 5 is not in linked and removal is not
        // skipped, and kept when a SymbolClass lists 5.
        const bool unusedPicture = isPictureTag(tag.code) && tag.bodyLength >= 2 &&
                                   linked.count(readU16(&body[tag.bodyStart])) == 0;
        if (unusedPicture && !result.removalSkipped) {
            ++result.removedPictures;
            continue;
        }
        kept.insert(kept.end(), body.begin() + static_cast<std::ptrdiff_t>(tag.start),
                    body.begin() + static_cast<std::ptrdiff_t>(tag.bodyStart + tag.bodyLength));
    }

    // The version byte is copied unchanged. The signature becomes 'C' because the output is always
    // compressed, even from an 'F' input. The declared length is the uncompressed size, 8 +
    // kept.size().
    std::vector<uint8_t> header(swf.begin(), swf.begin() + kHeaderBytes);
    header[0] = 'C';
    writeU32(&header[4], static_cast<uint32_t>(kHeaderBytes + kept.size()));
    if (!deflateInto(header, kept, out, result.error)) {
        // Reset so a failed result never claims that pictures were removed.
        result.removedPictures = 0;
        return result;
    }
    result.ok = true;
    result.bytesAfter = static_cast<int64_t>(out.size());
    return result;
}

SwfStripResult stripUnusedSwfBitmaps(const std::string& path) {
    SwfStripResult result;
    std::vector<uint8_t> swf;
    if (!readWholeFile(path, swf, result.error)) return result;
    std::vector<uint8_t> stripped;
    result = stripUnusedSwfBitmaps(swf, stripped);
    if (!result.ok) return result;
    // A failed write resets ok and the count, and the error then names the path.
    if (!writeFileAtomically(path, stripped, result.error)) {
        result.ok = false;
        result.removedPictures = 0;
    }
    return result;
}

}  // namespace Vortiq
