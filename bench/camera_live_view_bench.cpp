// Live view from a camera: what one 1024 x 680 live-view picture costs to decode into the
// engine's frame (against OpenCV's decoder), and the rate at which the Canon source's grab
// delivers frames from the simulated camera through libgphoto2 (30 pictures a second), on
// its own, while photos are taken for key frames, and while photos download over a slow
// cable (read in parts with the live view served in between, against a camera that only
// sends whole files).

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/demo_turntable_scene.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "devices/canon_video_source.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> liveViewPicture() {
    Vortiq::DemoTurntableScene scene({});
    rotalux::RgbImage frame(1024, 680);
    scene.render(5000, frame);
    const std::string path = (fs::temp_directory_path() / "rotalux-bench-live-view.jpg").string();
    rotalux::codecs::saveJpeg(frame, path, 80);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

void BM_LiveViewDecode(benchmark::State& state) {
    const std::vector<uint8_t> picture = liveViewPicture();
    rotalux::RgbImage frame;
    for (auto _ : state) {
        if (!rotalux::codecs::loadPictureFromMemory(picture.data(), picture.size(), frame)) state.SkipWithError("decode");
        benchmark::DoNotOptimize(frame.pixels);
    }
    state.SetLabel(std::to_string(picture.size() / 1024) + " KiB JPEG");
}
BENCHMARK(BM_LiveViewDecode)->Unit(benchmark::kMillisecond);

void BM_LiveViewDecodeOpenCv(benchmark::State& state) {
    const std::vector<uint8_t> picture = liveViewPicture();
    cv::Mat frame;
    for (auto _ : state) {
        cv::imdecode(cv::Mat(1, static_cast<int>(picture.size()), CV_8UC1, const_cast<uint8_t*>(picture.data())),
                     cv::IMREAD_COLOR, &frame);
        benchmark::DoNotOptimize(frame.data);
    }
}
BENCHMARK(BM_LiveViewDecodeOpenCv)->Unit(benchmark::kMillisecond);

// A data root and a simulated camera for the grab benchmarks.
struct CameraSet {
    explicit CameraSet(const std::string& extraSetUp = {}) {
        root = fs::temp_directory_path() / ("rotalux-bench-camera-" + std::to_string(::getpid()));
        fs::create_directories(root / "camera");
        std::ofstream(root / "camera" / "camera.ini") << "fps=30\npreview_width=1024\npreview_height=680\n"
                                                         "photo_width=2048\nphoto_height=1360\n"
                                                      << extraSetUp;
        ::setenv("ROTALUX_DATA_ROOT", root.c_str(), 1);
        ::setenv("CAMLIBS", ROTALUX_CAMLIBS_DIR, 1);
        rotalux::Settings::destroyInstance();
        rotalux::Settings::instance().setString("Camera", "Port", "disk:" + (root / "camera").string());
    }
    ~CameraSet() {
        rotalux::Settings::destroyInstance();
        std::error_code code;
        fs::remove_all(root, code);
    }
    fs::path root;
};

// Frames per second reaching the engine, and the longest single grab. With photoEvery > 0
// a photo is taken for every photoEvery-th frame, as key frames are during a turn.
void grabLoop(benchmark::State& state, int photoEvery) {
    CameraSet set;
    Vortiq::CanonVideoSource source;
    if (!source.isReady()) {
        state.SkipWithError(source.lastFailure().c_str());
        return;
    }
    source.setKeyFrameMode(photoEvery > 0 ? 1 : 2);
    int64_t frames = 0;
    double longestMs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        if (!source.grabFrame()) state.SkipWithError(source.lastFailure().c_str());
        if (photoEvery > 0 && frames % photoEvery == 0)
            source.savePicture((set.root / ("keyframe_" + std::to_string(frames) + ".JPG")).string());
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["longest_ms"] = longestMs;
    if (photoEvery > 0) {
        const int result = source.completePictures();
        state.counters["photos_pending"] = static_cast<double>(source.pendingPathCount());
        state.counters["complete_result"] = result;
    }
}

void BM_CanonGrabLiveView(benchmark::State& state) { grabLoop(state, 0); }
BENCHMARK(BM_CanonGrabLiveView)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CanonGrabWhilePhotographing(benchmark::State& state) { grabLoop(state, 10); }
BENCHMARK(BM_CanonGrabWhilePhotographing)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

// The live view while the photos of a turn download on another thread, as when the user
// saves with the preview running: grab times during the download. Four photos of 8.5 MiB
// each (the size of a 24-megapixel camera JPEG) over a cable of 20 MiB/s (USB 2.0 as
// cameras reach it).
void grabWhileDownloading(benchmark::State& state, bool inParts) {
    constexpr int kPhotos = 4;
    CameraSet set(std::string("photo_extra_kib=8192\nphoto_delay_ms=10\n") +
                  (inParts ? "" : "partial_reads=0\n"));
    Vortiq::CanonVideoSource source;
    if (!source.isReady()) {
        state.SkipWithError(source.lastFailure().c_str());
        return;
    }
    source.setKeyFrameMode(1);
    std::vector<double> grabMs;
    double downloadSeconds = 0;
    int result = -1;
    for (auto _ : state) {
        for (int i = 0; i < kPhotos; ++i) source.savePicture((set.root / ("keyframe_" + std::to_string(i) + ".JPG")).string());
        for (int i = 0; i < 100 && source.receivedItemCount() < kPhotos; ++i) source.grabFrame();
        std::ofstream(set.root / "camera" / "camera.ini", std::ios::app) << "download_kib_per_s=20480\n";
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread saving([&] {
            result = source.completePictures();
            done = true;
        });
        while (!done) {
            const auto before = std::chrono::steady_clock::now();
            if (!source.grabFrame()) break;
            grabMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        saving.join();
        downloadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(grabMs.begin(), grabMs.end());
    state.counters["complete_result"] = result;
    state.counters["download_s"] = downloadSeconds;
    state.counters["fps"] = grabMs.empty() ? 0 : static_cast<double>(grabMs.size()) / downloadSeconds;
    state.counters["median_ms"] = grabMs.empty() ? 0 : grabMs[grabMs.size() / 2];
    state.counters["longest_ms"] = grabMs.empty() ? 0 : grabMs.back();
}

void BM_CanonGrabWhileDownloadingInParts(benchmark::State& state) { grabWhileDownloading(state, true); }
BENCHMARK(BM_CanonGrabWhileDownloadingInParts)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CanonGrabWhileDownloadingWholeFiles(benchmark::State& state) { grabWhileDownloading(state, false); }
BENCHMARK(BM_CanonGrabWhileDownloadingWholeFiles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
