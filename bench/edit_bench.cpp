// Picture editing on 1920 x 1080 demo turntable pictures:
// - the adjust preview while a slider is dragged (one update: the preview copy modulated,
//   contrasted and converted for drawing), against the target of 30 updates a second;
// - automatic matting of one picture (foreground mask, largest contour, soft band on the
//   slice, erase) against a plain full-size pointPolygonTest per pixel;
// - matting all of 36 pictures (read, matting, JPEG write) on the machine's cores, against
//   the same job with the per-pixel baseline;
// - the adjustment of 36 full-size pictures as OK applies it, against the same image
//   library calls (read, modulate, contrast, write) one picture at a time.

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/demo_turntable_scene.h"
#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "edit/adjust_session.h"
#include "edit/background_eraser.h"
#include "edit/erase_session.h"
#include "edit/magick_pictures.h"
#include "edit/parallel_each.h"

namespace {

namespace fs = std::filesystem;
using Vortiq::KeyFrame;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 36;

struct Pictures {
    fs::path root;
    Vortiq::KeyFrameFolders folders;
    std::vector<std::unique_ptr<KeyFrame>> keyFrames;
    std::vector<KeyFrame*> list;
    rotalux::RgbImage first;

    Pictures() {
        root = fs::temp_directory_path() / ("rotalux_edit_bench_" + std::to_string(::getpid()));
        fs::create_directories(root / "src");
        fs::create_directories(root / "dest");
        folders = {(root / "src").string(), (root / "dest").string()};
        Vortiq::DemoTurntableParameters parameters;
        parameters.leadInMs = 0;
        Vortiq::DemoTurntableScene scene(parameters);
        for (int i = 0; i < kPictures; ++i) {
            rotalux::RgbImage frame(kWidth, kHeight);
            scene.render(static_cast<uint32_t>(i * parameters.periodMs / kPictures), frame);
            const std::string path = (root / "src" / ("turn" + std::to_string(i) + ".jpg")).string();
            rotalux::codecs::saveJpeg(frame, path, 90);
            if (i == 0) first = frame;
            keyFrames.push_back(std::make_unique<KeyFrame>(path, nullptr, i, folders));
            list.push_back(keyFrames.back().get());
        }
    }
    ~Pictures() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Pictures& pictures() {
    static Pictures shared;
    return shared;
}

void BM_AdjustPreviewUpdate(benchmark::State& state) {
    KeyFrame* keyFrame = pictures().list.front();
    Vortiq::AdjustSession session({keyFrame}, {853, 480});
    session.select(0, nullptr);
    session.apply(nullptr);  // the first full-size write is done before timing
    int32_t value = 0;
    for (auto _ : state) {
        // What one slider step costs the window: the preview from the preview copy. (The
        // full-size write runs on the worker thread, coalesced, and is not timed here.)
        keyFrame->adjustments = {(value++ % 60) - 30, 2, 10, 0};
        benchmark::DoNotOptimize(session.preview());
    }
    state.counters["updates_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdjustPreviewUpdate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AdjustPreviewUpdateFullSize(benchmark::State& state) {
    // The straightforward preview: the picture-size copy modulated on every step.
    Magick::Image loaded;
    Vortiq::loadMagickPicture(pictures().list.front()->picturePath, loaded, nullptr);
    int32_t value = 0;
    for (auto _ : state) {
        Magick::Image copy(loaded);
        Vortiq::applyAdjustment(copy, {double((value++ % 60) - 30), 2, 0, 0});
        benchmark::DoNotOptimize(Vortiq::toRgbImage(copy));
    }
}
BENCHMARK(BM_AdjustPreviewUpdateFullSize)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AutoMatting(benchmark::State& state) {
    const rotalux::RgbImage& picture = pictures().first;
    const Vortiq::RgbColour background = Vortiq::estimateBackgroundColour(picture);
    const Vortiq::EraserGeometry geometry = Vortiq::EraserGeometry::of(picture.size(), Vortiq::EraserSettings{});
    rotalux::RgbImage out;
    for (auto _ : state) {
        const Vortiq::Contour contour = Vortiq::automaticContour(picture, background, 50);
        Vortiq::SliceBand band;
        Vortiq::buildSliceBand(contour, geometry, band);
        Vortiq::applyErase(picture, band, geometry, background, out);
        benchmark::DoNotOptimize(out.pixels);
    }
}
BENCHMARK(BM_AutoMatting)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The baseline erase: the distance of every pixel to the outline by pointPolygonTest,
// inside kept, beyond the band the background, the band blended.
void erasePerPixel(const rotalux::RgbImage& picture, const Vortiq::Contour& contour, Vortiq::RgbColour background,
                   rotalux::RgbImage& out) {
    const int band = kWidth / 60;
    out.resize(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double d = cv::pointPolygonTest(contour, cv::Point2f(float(x), float(y)), true);
            const rotalux::Rgb8 p = picture.row(y)[x];
            if (d >= 0) {
                out.row(y)[x] = p;
            } else if (-d > band) {
                out.row(y)[x] = {background.r, background.g, background.b};
            } else {
                const double t = std::sqrt(-d / band);
                auto blend = [t](uint8_t f, uint8_t v) { return uint8_t(int(f * t) + int(v * (1 - t))); };
                out.row(y)[x] = {blend(background.r, p.red), blend(background.g, p.green), blend(background.b, p.blue)};
            }
        }
}

void BM_AutoMattingPlainPointPolygonTest(benchmark::State& state) {
    const rotalux::RgbImage& picture = pictures().first;
    const Vortiq::RgbColour background = Vortiq::estimateBackgroundColour(picture);
    rotalux::RgbImage out;
    for (auto _ : state) {
        const Vortiq::Contour contour = Vortiq::automaticContour(picture, background, 50);
        erasePerPixel(picture, contour, background, out);
        benchmark::DoNotOptimize(out.pixels);
    }
}
BENCHMARK(BM_AutoMattingPlainPointPolygonTest)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_MattingAll36(benchmark::State& state) {
    const fs::path data = pictures().root / "data";
    setenv("ROTALUX_DATA_ROOT", data.c_str(), 1);
    rotalux::Settings& settings = rotalux::Settings::instance();
    for (auto _ : state) {
        Vortiq::EraseSession session(pictures().list, settings);
        session.select(0, nullptr);
        benchmark::DoNotOptimize(session.autoMattingAll(nullptr));
    }
}
BENCHMARK(BM_MattingAll36)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same job as matting all (each picture read, matted with the first picture's
// background colour and written as JPEG, on the machine's cores) with the per-pixel
// baseline erase. About six minutes of CPU: one iteration.
void BM_MattingAll36PlainPointPolygonTest(benchmark::State& state) {
    const Vortiq::RgbColour background = Vortiq::estimateBackgroundColour(pictures().first);
    const std::vector<KeyFrame*>& list = pictures().list;
    for (auto _ : state) {
        std::vector<char> done(list.size(), 0);
        Vortiq::parallelEach(list.size(), [&](size_t i) {
            rotalux::RgbImage picture, out;
            if (!rotalux::codecs::loadPicture(list[i]->picturePath, picture)) return;
            const Vortiq::Contour contour = Vortiq::automaticContour(picture, background, 50);
            if (contour.size() < 3) return;
            erasePerPixel(picture, contour, background, out);
            done[i] = rotalux::codecs::saveJpeg(out, list[i]->editTempPath, 90);
        });
        benchmark::DoNotOptimize(done.data());
        state.counters["matted"] = double(std::count(done.begin(), done.end(), 1));
    }
}
BENCHMARK(BM_MattingAll36PlainPointPolygonTest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_Adjust36(benchmark::State& state) {
    for (auto _ : state) {
        Vortiq::AdjustSession session(pictures().list, {});
        for (KeyFrame* keyFrame : pictures().list) {
            keyFrame->adjustments = {20, 2, -10, 0};
            keyFrame->editPending = true;
        }
        benchmark::DoNotOptimize(session.apply(nullptr));
        state.PauseTiming();
        for (KeyFrame* keyFrame : pictures().list) fs::remove(keyFrame->editedPath);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Adjust36)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Adjust36OneAtATime(benchmark::State& state) {
    Vortiq::ensureImageLibrary();
    for (auto _ : state) {
        for (KeyFrame* keyFrame : pictures().list) {
            Magick::Image image;
            image.read(keyFrame->picturePath);
            image.modulate(120, 90, 100);
            image.contrast(true);
            image.contrast(true);
            image.write(keyFrame->editedPath);
        }
        state.PauseTiming();
        for (KeyFrame* keyFrame : pictures().list) fs::remove(keyFrame->editedPath);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Adjust36OneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
