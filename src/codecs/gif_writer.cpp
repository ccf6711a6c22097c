#include "codecs/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rotalux::codecs {
namespace {

constexpr int32_t kMaxCodeBits = 12;
constexpr int32_t kMaxCodes = 1 << kMaxCodeBits;

// LZW with variable code width as GIF decoders expect it: the string table lives in an
// open-addressing hash keyed by (prefix code, next index), the classic layout that needs
// no clearing of a 4096 x 256 array when the table fills and starts over.
class LzwEncoder {
public:
    LzwEncoder(std::vector<uint8_t>& out, int32_t minimumCodeSize)
        : out_(out), initialBits_(minimumCodeSize + 1), clearCode_(1 << minimumCodeSize),
          endCode_(clearCode_ + 1) {}

    void encode(const uint8_t* indexes, size_t count) {
        out_.push_back(static_cast<uint8_t>(initialBits_ - 1));
        resetTable();
        bits_ = initialBits_;
        put(clearCode_);
        if (count == 0) {
            put(endCode_);
            flush();
            return;
        }
        int32_t prefix = indexes[0];
        for (size_t k = 1; k < count; ++k) {
            const int32_t next = indexes[k];
            const int32_t key = (next << kMaxCodeBits) + prefix;
            int32_t slot = (next << kHashShift) ^ prefix;
            if (keys_[slot] == key) {
                prefix = codes_[slot];
                continue;
            }
            bool found = false;
            if (keys_[slot] >= 0) {
                const int32_t step = slot == 0 ? 1 : kHashSize - slot;
                do {
                    slot -= step;
                    if (slot < 0) slot += kHashSize;
                    if (keys_[slot] == key) {
                        found = true;
                        break;
                    }
                } while (keys_[slot] >= 0);
            }
            if (found) {
                prefix = codes_[slot];
                continue;
            }
            put(prefix);
            prefix = next;
            if (nextCode_ < kMaxCodes) {
                codes_[slot] = static_cast<uint16_t>(nextCode_++);
                keys_[slot] = key;
            } else {
                // The table is full: start over, as the decoder will on the clear code.
                resetTable();
                clearPending_ = true;
                put(clearCode_);
            }
        }
        put(prefix);
        put(endCode_);
        flush();
    }

private:
    static constexpr int32_t kHashSize = 5003;  // a prime above 4096 by about a fifth
    static constexpr int32_t kHashShift = 4;    // spreads the index over the table

    void resetTable() {
        keys_.fill(-1);
        nextCode_ = clearCode_ + 2;
    }

    // Writes a code at the current width, then widens the codes once the next code to be
    // made no longer fits, or goes back to the first width after a clear code.
    void put(int32_t code) {
        accumulator_ |= static_cast<uint32_t>(code) << pending_;
        pending_ += bits_;
        while (pending_ >= 8) {
            byte(static_cast<uint8_t>(accumulator_ & 0xff));
            accumulator_ >>= 8;
            pending_ -= 8;
        }
        if (clearPending_) {
            bits_ = initialBits_;
            clearPending_ = false;
        } else if (nextCode_ > (1 << bits_) - 1 && bits_ < kMaxCodeBits) {
            ++bits_;
        }
    }

    void byte(uint8_t value) {
        block_[blockLength_++] = value;
        if (blockLength_ == 255) writeBlock();
    }

    void writeBlock() {
        if (blockLength_ == 0) return;
        out_.push_back(static_cast<uint8_t>(blockLength_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + blockLength_);
        blockLength_ = 0;
    }

    void flush() {
        if (pending_ > 0) byte(static_cast<uint8_t>(accumulator_ & 0xff));
        accumulator_ = 0;
        pending_ = 0;
        writeBlock();
        out_.push_back(0);  // block terminator
    }

    std::vector<uint8_t>& out_;
    const int32_t initialBits_, clearCode_, endCode_;
    int32_t bits_ = 0;
    int32_t nextCode_ = 0;
    bool clearPending_ = false;
    uint32_t accumulator_ = 0;
    int32_t pending_ = 0;
    std::array<int32_t, kHashSize> keys_{};
    std::array<uint16_t, kHashSize> codes_{};
    std::array<uint8_t, 255> block_{};
    int32_t blockLength_ = 0;
};

}  // namespace

int32_t gifTableBits(size_t entries) {
    int32_t bits = 1;
    while (bits < 8 && (size_t{1} << bits) < entries) ++bits;
    return bits;
}

GifWriter::GifWriter(std::vector<uint8_t>& out, int32_t width, int32_t height, const std::vector<Rgb8>& globalPalette,
                     int32_t loopCount)
    : out_(out), width_(width), height_(height), global_(globalPalette),
      globalBits_(gifTableBits(std::max<size_t>(globalPalette.size(), 1))) {
    static constexpr char kHeader[] = "GIF89a";
    out_.insert(out_.end(), kHeader, kHeader + 6);
    writeWord(width);
    writeWord(height);
    // A global table, 8 bits of colour resolution, not sorted.
    out_.push_back(static_cast<uint8_t>(0x80 | (7 << 4) | (globalBits_ - 1)));
    out_.push_back(0);  // background index
    out_.push_back(0);  // square pixels
    writeColourTable(global_, globalBits_);
    static constexpr char kLoop[] = "\x21\xff\x0bNETSCAPE2.0\x03\x01";
    out_.insert(out_.end(), kLoop, kLoop + 16);
    writeWord(std::clamp(loopCount, 0, 65535));
    out_.push_back(0);
}

bool GifWriter::addFrame(const GifFrameBlock& frame) {
    if (frame.width < 1 || frame.height < 1 || frame.x < 0 || frame.y < 0 || frame.x + frame.width > width_ ||
        frame.y + frame.height > height_ || frame.indexes == nullptr)
        return false;
    const std::vector<Rgb8>& palette = frame.palette != nullptr ? *frame.palette : global_;
    const bool local = frame.palette != nullptr && *frame.palette != global_;
    const size_t entries = std::max<size_t>({palette.size(), static_cast<size_t>(frame.transparentIndex + 1), 1});
    if (entries > 256) return false;
    const int32_t bits = local ? gifTableBits(entries) : globalBits_;
    if (!local && entries > (size_t{1} << globalBits_)) return false;
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    const uint8_t largest = *std::max_element(frame.indexes, frame.indexes + count);
    if (largest >= (1u << bits)) return false;

    // Graphic control: leave the frame in place under the next one, the delay, transparency.
    const uint8_t transparent = frame.transparentIndex >= 0 ? 1 : 0;
    const uint8_t control[] = {0x21, 0xf9, 0x04, static_cast<uint8_t>((1 << 2) | transparent)};
    out_.insert(out_.end(), control, control + 4);
    writeWord(std::clamp(frame.delayHundredths, 0, 65535));
    out_.push_back(static_cast<uint8_t>(std::max(frame.transparentIndex, 0)));
    out_.push_back(0);

    out_.push_back(0x2c);
    writeWord(frame.x);
    writeWord(frame.y);
    writeWord(frame.width);
    writeWord(frame.height);
    out_.push_back(local ? static_cast<uint8_t>(0x80 | (bits - 1)) : 0);
    if (local) writeColourTable(palette, bits);
    // The smallest code size is 2 even for one- and two-colour tables.
    LzwEncoder(out_, std::max(bits, 2)).encode(frame.indexes, count);
    return true;
}

void GifWriter::finish() { out_.push_back(0x3b); }

void GifWriter::writeColourTable(const std::vector<Rgb8>& palette, int32_t bits) {
    const size_t entries = size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i) {
        const Rgb8 colour = i < palette.size() ? palette[i] : Rgb8{0, 0, 0};
        out_.push_back(colour.red);
        out_.push_back(colour.green);
        out_.push_back(colour.blue);
    }
}

void GifWriter::writeWord(int32_t value) {
    out_.push_back(static_cast<uint8_t>(value & 0xff));
    out_.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

}  // namespace rotalux::codecs
