/*
 * Reduces the frames' colours to a palette and maps pixels onto it. GifPaletteBuilder sorts each
 * added colour into one of 32 x 32 x 32 bins by the top five bits of each channel, keeping a count
 * and exact sums. Its build splits the bin cube into boxes, each time cutting the box with the
 * largest squared error where the two halves' error is least, then refines the box means with
 * three nearest-mean rounds. GifPaletteMapper derives a dither amplitude from the palette's
 * typical spacing, adds a position-dependent offset to each pixel and looks up the nearest entry
 * through a cache.
 */
#include "publish/gif_palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vortiq {

using rotalux::Rgb8;
using rotalux::RgbImage;

namespace {

struct Box {
    std::array<int, 3> low{};
    std::array<int, 3> high{};  // inclusive, in bin coordinates
    // Sum of squared distances of the box's colours from their mean; zero marks a box that is not
    // cut again.
    double error = 0;
    uint64_t count = 0;
};

// Running sums over bins: pixel count, per-channel sums and the sum of squared lengths. error() is
// the squared distance of all pixels from their mean, e.g. two red levels 0 and 10: squares 100,
// red 10, count 2, so 100 - 100 / 2 = 50 = 25 + 25.
struct Moments {
    double count = 0, red = 0, green = 0, blue = 0, squares = 0;
    void add(const Moments& o) {
        count += o.count;
        red += o.red;
        green += o.green;
        blue += o.blue;
        squares += o.squares;
    }
    double error() const {
        return count > 0 ? squares - (red * red + green * green + blue * blue) / count : 0.0;
    }
};

int squaredDistance(const Rgb8& a, int32_t red, int32_t green, int32_t blue) {
    const int dr = a.red - red, dg = a.green - green, db = a.blue - blue;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

GifPaletteBuilder::GifPaletteBuilder() : bins_(kSide * kSide * kSide) {}

void GifPaletteBuilder::add(const RgbImage& frame) {
    for (int32_t y = 0; y < frame.height; ++y) {
        const Rgb8* row = frame.row(y);
        for (int32_t x = 0; x < frame.width; ++x) add(row[x]);
    }
}

void GifPaletteBuilder::add(Rgb8 c) {
    // Bin index packs five bits per channel, red highest: (255, 0, 8) gives 31 << 10 | 0 | 1 =
    // 31745.
    Bin& bin = bins_[((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3)];
    ++bin.count;
    bin.red += c.red;
    bin.green += c.green;
    bin.blue += c.blue;
}

std::vector<Rgb8> GifPaletteBuilder::build(int32_t maxColours) const {
    maxColours = std::clamp(maxColours, 1, 256);
    // Each bin stands for its colours by their mean; the spread inside a bin (at most
    // 8 levels per channel) is left to the dither.
    struct Entry {
        double count, red, green, blue;
    };
    std::vector<Entry> entries(bins_.size());
    for (size_t i = 0; i < bins_.size(); ++i) {
        const Bin& b = bins_[i];
        entries[i] = b.count ? Entry{double(b.count), double(b.red) / b.count, double(b.green) / b.count,
                                     double(b.blue) / b.count}
                             : Entry{0, 0, 0, 0};
    }
    const auto index = [](int r, int g, int b) { return (r << 10) | (g << 5) | b; };
    // Moments of a box projected onto one axis: cut positions are then tried in one pass.
    const auto project = [&](const Box& box, int axis, std::vector<Moments>& slices) {
        slices.assign(kSide, Moments{});
        for (int r = box.low[0]; r <= box.high[0]; ++r)
            for (int g = box.low[1]; g <= box.high[1]; ++g)
                for (int b = box.low[2]; b <= box.high[2]; ++b) {
                    const Entry& e = entries[index(r, g, b)];
                    if (e.count == 0) continue;
                    const int at = axis == 0 ? r : axis == 1 ? g : b;
                    Moments& m = slices[at];
                    m.count += e.count;
                    m.red += e.count * e.red;
                    m.green += e.count * e.green;
                    m.blue += e.count * e.blue;
                    m.squares += e.count * (e.red * e.red + e.green * e.green + e.blue * e.blue);
                }
    };
    const auto boxMoments = [&](const Box& box) {
        std::vector<Moments> slices;
        project(box, 0, slices);
        Moments total;
        for (const Moments& m : slices) total.add(m);
        return total;
    };

    std::vector<Box> boxes;
    Box all;
    all.high = {kSide - 1, kSide - 1, kSide - 1};
    const Moments allMoments = boxMoments(all);
    all.error = allMoments.error();
    all.count = static_cast<uint64_t>(allMoments.count);
    // No colour was added: a one-entry black palette.
    if (all.count == 0) return {Rgb8{0, 0, 0}};
    boxes.push_back(all);

    std::vector<Moments> slices;
    // Each pass adds exactly one box, so the loop stops at maxColours or when no box has error
    // left.
    while (static_cast<int32_t>(boxes.size()) < maxColours) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst->error <= 0) break;
        // The cut (over all three axes) that leaves the least squared error in the halves.
        double bestError = std::numeric_limits<double>::max();
        int bestAxis = -1, bestCut = 0;
        Moments bestLow, bestHigh;
        for (int axis = 0; axis < 3; ++axis) {
            // A box one bin wide along this axis has no cut there.
            if (worst->low[axis] == worst->high[axis]) continue;
            project(*worst, axis, slices);
            Moments total;
            for (int i = worst->low[axis]; i <= worst->high[axis]; ++i) total.add(slices[i]);
            Moments low;
            // A cut at c puts bins low..c in the lower half; the upper half's moments are the
            // total minus the lower's, so each axis needs one projection.
            for (int cut = worst->low[axis]; cut < worst->high[axis]; ++cut) {
                low.add(slices[cut]);
                Moments high = total;
                high.count -= low.count;
                high.red -= low.red;
                high.green -= low.green;
                high.blue -= low.blue;
                high.squares -= low.squares;
                // A cut that leaves one half without pixels removes no error.
                if (low.count == 0 || high.count == 0) continue;
                const double error = low.error() + high.error();
                if (error < bestError) {
                    bestError = error;
                    bestAxis = axis;
                    bestCut = cut;
                    bestLow = low;
                    bestHigh = high;
                }
            }
        }
        if (bestAxis < 0) {
            worst->error = 0;  // one occupied bin: cannot be cut further
            continue;
        }
        // The worst box keeps the lower half in place and the upper half is appended, so iterators
        // into boxes are not used after the push.
        Box upper = *worst;
        worst->high[bestAxis] = bestCut;
        upper.low[bestAxis] = bestCut + 1;
        worst->error = bestLow.error();
        worst->count = static_cast<uint64_t>(bestLow.count);
        upper.error = bestHigh.error();
        upper.count = static_cast<uint64_t>(bestHigh.count);
        boxes.push_back(upper);
    }

    std::vector<std::array<double, 3>> means;
    for (const Box& box : boxes) {
        // Means come from the boxes' exact colour sums, not from the bins' centres.
        const Moments m = boxMoments(box);
        if (m.count > 0) means.push_back({m.red / m.count, m.green / m.count, m.blue / m.count});
    }
    // A few rounds of reassigning each occupied bin to its nearest mean and recomputing
    // the means: the boxes' straight walls are not where the nearest-colour mapping cuts.
    std::vector<int> occupied;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].count > 0) occupied.push_back(static_cast<int>(i));
    // Ties go to the earlier mean; a mean that wins no bin in a round keeps its previous value.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::array<double, 4>> sums(means.size(), {0, 0, 0, 0});
        for (int i : occupied) {
            const Entry& e = entries[i];
            double best = std::numeric_limits<double>::max();
            size_t chosen = 0;
            for (size_t k = 0; k < means.size(); ++k) {
                const double dr = means[k][0] - e.red, dg = means[k][1] - e.green, db = means[k][2] - e.blue;
                const double d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    chosen = k;
                }
            }
            sums[chosen][0] += e.count * e.red;
            sums[chosen][1] += e.count * e.green;
            sums[chosen][2] += e.count * e.blue;
            sums[chosen][3] += e.count;
        }
        for (size_t k = 0; k < means.size(); ++k)
            if (sums[k][3] > 0) means[k] = {sums[k][0] / sums[k][3], sums[k][1] / sums[k][3], sums[k][2] / sums[k][3]};
    }

    std::vector<Rgb8> palette;
    for (const auto& m : means) {
        // Rounding to 8 bits can make two means equal; the duplicate is dropped, so the palette
        // can be shorter than the box count.
        const Rgb8 c{static_cast<uint8_t>(std::lround(m[0])), static_cast<uint8_t>(std::lround(m[1])),
                     static_cast<uint8_t>(std::lround(m[2]))};
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    }
    return palette;
}

GifPaletteMapper::GifPaletteMapper(std::vector<Rgb8> palette, double strength)
    : palette_(std::move(palette)), cache_(size_t(1) << (3 * kCacheBits), -1) {
    // An empty palette gets black so that index 0 is always valid.
    if (palette_.empty()) palette_.push_back(Rgb8{0, 0, 0});
    // Typical spacing: the median distance from an entry to its nearest other entry.
    std::vector<double> spacing;
    for (size_t i = 0; i < palette_.size(); ++i) {
        int best = std::numeric_limits<int>::max();
        for (size_t k = 0; k < palette_.size(); ++k)
            if (k != i) best = std::min(best, squaredDistance(palette_[k], palette_[i].red, palette_[i].green,
                                                              palette_[i].blue));
        // A one-entry palette has no neighbour: spacing stays empty and the amplitude stays 0,
        // which gives no dither.
        if (best != std::numeric_limits<int>::max()) spacing.push_back(std::sqrt(double(best)));
    }
    if (!spacing.empty()) {
        // The upper median for an even count.
        std::nth_element(spacing.begin(), spacing.begin() + spacing.size() / 2, spacing.end());
        // The offset moves all three channels, so the step along the grey axis is sqrt(3)
        // times the per-channel amount.
        amplitude_ = strength * spacing[spacing.size() / 2] / std::sqrt(3.0);
    }
    static constexpr std::array<int, 64> bayer = {
        0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
        6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
        49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    for (size_t i = 0; i < bayer.size(); ++i)
        offsets_[i] = static_cast<int16_t>(std::lround(((bayer[i] + 0.5) / 64.0 - 0.5) * amplitude_));
}

// Linear scan; ties go to the lowest index, which fits uint8_t while the palette has at most 256
// entries.
uint8_t GifPaletteMapper::searchNearest(int32_t red, int32_t green, int32_t blue) const {
    int best = std::numeric_limits<int>::max();
    size_t chosen = 0;
    for (size_t k = 0; k < palette_.size(); ++k) {
        const int d = squaredDistance(palette_[k], red, green, blue);
        if (d < best) {
            best = d;
            chosen = k;
        }
    }
    return static_cast<uint8_t>(chosen);
}

uint8_t GifPaletteMapper::nearest(Rgb8 c) {
    constexpr int shift = 8 - kCacheBits;
    // Seven bits per channel, shift 1: (200, 101, 7) falls in cell (100, 50, 3), looked up as its
    // centre (201, 101, 7).
    const size_t key = (size_t(c.red >> shift) << (2 * kCacheBits)) | (size_t(c.green >> shift) << kCacheBits) |
                       size_t(c.blue >> shift);
    int16_t& cached = cache_[key];
    if (cached < 0) {
        // The centre of the cached cell stands for every colour in it (one level apart).
        constexpr int half = (1 << shift) / 2;
        cached = searchNearest((c.red >> shift << shift) + half, (c.green >> shift << shift) + half,
                               (c.blue >> shift << shift) + half);
    }
    return static_cast<uint8_t>(cached);
}

uint8_t GifPaletteMapper::map(Rgb8 c, int32_t x, int32_t y) {
    // The offset depends only on the pixel's position modulo 8, so the same colour at the same
    // pixel maps to the same entry in every frame. One offset moves all three channels, each
    // clamped to 0..255.
    const int offset = offsets_[((y & 7) << 3) | (x & 7)];
    // Zero offset: the colour is looked up as it is, without building a shifted copy.
    if (offset == 0) return nearest(c);
    const auto shifted = [offset](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + offset, 0, 255)); };
    return nearest(Rgb8{shifted(c.red), shifted(c.green), shifted(c.blue)});
}

}  // namespace Vortiq
