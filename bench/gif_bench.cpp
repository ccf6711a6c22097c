// The GIF output: 36 frames of 360 x 270 at 200 ms, from pictures on disk to the file.
// Baseline: the image library's defaults (read, zoom to the exact size, set the delay,
// write all frames with adjoin: per-frame colour reduction with error diffusion, every
// frame whole). Ours: publishGif (shared palette, ordered dither, changed rectangles with
// transparency, hold of unchanged pixels).
//
// Sources: photographs (scripts/fetch-bench-photos.sh, or a folder named by
// ROTALUX_BENCH_PHOTOS), demo turntable frames with camera noise and light flicker, and
// the same turntable without noise or flicker, where the backdrop is truly still.
// Counters: bytes of the file; psnr_db, the mean over frames of the decoded GIF against
// the frames as resized before colour reduction; still_same_pct, the share of pixels that
// do not change between consecutive source frames and decode identical too (shimmer).

#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/picture_codecs.h"
#include "core/clock.h"
#include "capture/demo_turntable_source.h"
#include "publish/gif_builder.h"
#include "storage/picture_resampler.h"

namespace {

namespace fs = std::filesystem;
using rotalux::RgbImage;

constexpr int32_t kWidth = 360, kHeight = 270, kFrames = 36, kDelayMs = 200;

struct Source {
    const char* name;
    std::vector<std::string> pictures;
    std::vector<RgbImage> oursReference;      // resized as publishGif resizes
    std::vector<RgbImage> baselineReference;  // zoomed as the library zooms
};

std::string workFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "rotalux-gif-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

RgbImage toRgb(Magick::Image image) {
    RgbImage out(static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows()));
    image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::CharPixel, out.pixels);
    return out;
}

Magick::Image baselineFrame(const std::string& path) {
    Magick::Image image;
    try {
        image.read(path);
    } catch (const Magick::Warning&) {
    }
    Magick::Geometry geometry(kWidth, kHeight);
    geometry.aspect(true);
    image.zoom(geometry);
    image.animationDelay(kDelayMs / 10);
    return image;
}

bool baselineWrite(const std::vector<std::string>& pictures, const std::string& target) {
    try {
        std::vector<Magick::Image> frames;
        for (const std::string& path : pictures) frames.push_back(baselineFrame(path));
        Magick::writeImages(frames.begin(), frames.end(), target, true);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "baseline: %s\n", e.what());
        return false;
    }
}

void prepareReferences(Source& source) {
    for (const std::string& path : source.pictures) {
        RgbImage decoded, resized;
        rotalux::codecs::loadJpegScaled(path, kWidth, kHeight, decoded);
        Vortiq::resizePicture(decoded, kWidth, kHeight, resized);
        source.oursReference.push_back(resized);
        source.baselineReference.push_back(toRgb(baselineFrame(path)));
    }
}

Source photoSource() {
    Source source{"photos", {}, {}, {}};
    const char* named = std::getenv("ROTALUX_BENCH_PHOTOS");
    const std::string folder = named ? named : ROTALUX_BENCH_PHOTOS_DIR;
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo_%02d.jpg", i);
        if (fs::exists(folder + name)) source.pictures.push_back(folder + name);
    }
    if (source.pictures.size() != kFrames) source.pictures.clear();
    return source;
}

// One turn in 36 key frames, written as the camera's JPEG key frames would be.
Source turntableSource(const char* name, bool camera) {
    Source source{name, {}, {}, {}};
    rotalux::ManualClock clock;
    Vortiq::DemoTurntableParameters parameters;
    if (!camera) {
        parameters.noiseAmplitude = 0;
        parameters.flickerAmplitude = 0;
    }
    Vortiq::DemoTurntableSource camera_(parameters, clock);
    const uint32_t step = camera_.scene().turnPeriodMs() / kFrames;
    const std::string folder = workFolder() + "/" + name;
    fs::create_directories(folder);
    for (int i = 0; i < kFrames; ++i) {
        clock.set(camera_.turningFromMs() + static_cast<uint32_t>(i) * step);
        camera_.grabFrame();
        const std::string path = folder + "/" + std::to_string(i) + ".jpg";
        camera_.savePicture(path);
        source.pictures.push_back(path);
    }
    return source;
}

struct Quality {
    double psnr = 0;
    double stillSame = 0;
};

Quality measure(const std::string& gif, const std::vector<RgbImage>& reference) {
    std::vector<Magick::Image> layers, frames;
    Magick::readImages(&layers, gif);
    Magick::coalesceImages(&frames, layers.begin(), layers.end());
    Quality quality;
    double still = 0, same = 0;
    RgbImage previous;
    for (size_t f = 0; f < frames.size() && f < reference.size(); ++f) {
        const RgbImage decoded = toRgb(frames[f]);
        double squared = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const auto& a = decoded.at(x, y);
                const auto& b = reference[f].at(x, y);
                squared += (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
                           (a.blue - b.blue) * (a.blue - b.blue);
                if (f > 0 && reference[f].at(x, y) == reference[f - 1].at(x, y)) {
                    ++still;
                    if (decoded.at(x, y) == previous.at(x, y)) ++same;
                }
            }
        const double mse = squared / (3.0 * kWidth * kHeight);
        quality.psnr += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        previous = decoded;
    }
    quality.psnr /= static_cast<double>(frames.size());
    quality.stillSame = still > 0 ? 100 * same / still : 100;
    return quality;
}

void report(benchmark::State& state, const std::string& file, const std::vector<RgbImage>& reference) {
    const Quality quality = measure(file, reference);
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    state.counters["psnr_db"] = quality.psnr;
    state.counters["still_same_pct"] = quality.stillSame;
}

void BM_Baseline(benchmark::State& state, Source* source) {
    if (source->pictures.empty()) return state.SkipWithError("no photographs: run scripts/fetch-bench-photos.sh");
    const std::string file = workFolder() + "/baseline_" + source->name + ".gif";
    for (auto _ : state)
        if (!baselineWrite(source->pictures, file)) state.SkipWithError("the baseline failed");
    report(state, file, source->baselineReference);
}

void BM_Ours(benchmark::State& state, Source* source) {
    if (source->pictures.empty()) return state.SkipWithError("no photographs: run scripts/fetch-bench-photos.sh");
    Vortiq::GifOptions options;
    options.outputPath = workFolder() + "/ours_" + source->name + ".gif";
    options.delayMs = kDelayMs;
    if (const char* dither = std::getenv("GIF_DITHER")) options.encoding.ditherStrength = std::atof(dither);
    if (const char* hold = std::getenv("GIF_HOLD")) options.encoding.holdThreshold = std::atoi(hold);
    for (auto _ : state)
        if (!Vortiq::publishGif(options, source->pictures).ok) state.SkipWithError("publishGif failed");
    report(state, options.outputPath, source->oursReference);
}

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(*argv);
    static Source sources[] = {photoSource(), turntableSource("turntable", true),
                               turntableSource("turntable_still", false)};
    for (Source& source : sources) {
        if (!source.pictures.empty()) prepareReferences(source);
        benchmark::RegisterBenchmark((std::string("Baseline/") + source.name).c_str(), BM_Baseline, &source)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("Ours/") + source.name).c_str(), BM_Ours, &source)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!std::getenv("ROTALUX_BENCH_KEEP")) fs::remove_all(workFolder(), ec);
    return 0;
}
