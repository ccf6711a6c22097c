// Cost of one pass of the capture engine per 1920 x 1080 frame: the grab from an in-memory
// source plus the step's difference maps, view comparisons and hand search. A pass must
// stay well inside a frame interval so that the engine never falls behind a live camera;
// the target is at most 3 ms of one core.
//
// The engine runs on its own thread, so the engine benchmarks report the process's CPU time
// per pass (the waiting benchmark thread uses next to none).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "capture/frame_analyser.h"
#include "capture/system.h"
#include "capture/turn_measurement.h"
#include "core/settings.h"

namespace {

using namespace Vortiq;
using rotalux::RgbImage;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

RgbImage noiseFrame(uint32_t seed) {
    RgbImage frame(kWidth, kHeight);
    uint32_t state = seed * 2654435761u + 1;
    auto* bytes = reinterpret_cast<uint8_t*>(frame.pixels);
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight * 3; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<uint8_t>(state);
    }
    return frame;
}

// Serves two prepared frames in turn (so every frame differs from the last), moving the
// manual clock 33 ms per frame; a few frames after `jumpWhen` holds it leaps 61 s (past half a period,
// where the turn starts comparing with its references) and then creeps 1 ms per frame, so
// the turn neither ends nor adds many key frames while it is measured.
class PreparedSource final : public VideoSource {
public:
    PreparedSource(rotalux::ManualClock& clock, std::function<bool()> jumpWhen)
        : VideoSource(0, clock), clock_(clock), jumpWhen_(std::move(jumpWhen)) {
        width_ = kWidth;
        height_ = kHeight;
        frames_[0] = noiseFrame(1);
        frames_[1] = noiseFrame(2);
    }
    std::string openFailureHint() override { return {}; }
    bool open() override { return true; }
    bool isReady() override { return true; }
    bool deviceName(std::string& name) override {
        name = "prepared";
        return true;
    }
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override { sizes = {{kWidth, kHeight}}; }
    bool savePicture(const std::string&) override { return true; }

    bool grabFrame() override {
        advanceClock();
        RgbImage& frame = beginFrame();
        const RgbImage& prepared = frames_[grabs_ % 2];
        std::memcpy(frame.pixels, prepared.pixels, static_cast<size_t>(kWidth) * kHeight * sizeof(rotalux::Rgb8));
        {
            std::lock_guard lock(mutex_);
            ++grabs_;
        }
        grabbed_.notify_all();
        return finishFrame();
    }

    // Blocks until the engine has started `count` more grabs than now.
    void waitForGrabs(uint64_t count) {
        std::unique_lock lock(mutex_);
        const uint64_t target = grabs_ + count;
        grabbed_.wait(lock, [&] { return grabs_ >= target; });
    }
    bool jumped() const { return jumped_.load(); }

private:
    void advanceClock() {
        if (jumped_.load()) {
            clock_.advance(1);
        } else if (jumpWhen_ && jumpWhen_() && ++turningGrabs_ == 3) {
            // The turn has taken its start time by now.
            clock_.advance(61000);
            jumped_.store(true);
        } else {
            clock_.advance(33);
        }
    }

    rotalux::ManualClock& clock_;
    std::function<bool()> jumpWhen_;
    RgbImage frames_[2];
    std::mutex mutex_;
    std::condition_variable grabbed_;
    uint64_t grabs_ = 0;
    std::atomic<bool> jumped_{false};
    int turningGrabs_ = 0;
};

enum Scenario : int64_t { kPreview, kTurnSpan, kTurnStill, kHand };

void configure(rotalux::Settings& settings, Scenario scenario) {
    settings.setInt("Turn", "Period", 120000);
    settings.setBool("Turn", "AddTurnKeyFrameStatic", scenario == kTurnStill);
    settings.setBool("System", "MonitorTurntable", true);
}

void BM_EngineStep(benchmark::State& state) {
    const auto scenario = static_cast<Scenario>(state.range(0));
    rotalux::Settings& settings = rotalux::Settings::instance();
    configure(settings, scenario);
    rotalux::ManualClock clock(1000);
    System* engineForSource = nullptr;
    const bool turns = scenario == kTurnSpan || scenario == kTurnStill;
    PreparedSource source(clock, [&] { return turns && engineForSource->isTurning(); });
    {
        System engine(nullptr, settings, clock);
        engineForSource = &engine;
        engine.pause();
        engine.attachSource(&source);
        if (scenario == kPreview) {
            engine.resume();
        } else {
            engine.requestNewSequence();
            source.waitForGrabs(2);
            engine.pause();
            engine.currentSequence()->kind = scenario == kHand ? Sequence::kByHand : Sequence::kTurntable;
            engine.setAutomaticKeyFrames(true);
            engine.requestStartRecording();
        }
        source.waitForGrabs(10);
        if (turns && !source.jumped()) state.SkipWithError("the turn did not start");
        for (auto _ : state) source.waitForGrabs(1);
        engine.pause();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineStep)
    ->ArgName("scenario")
    ->Arg(kPreview)
    ->Arg(kTurnSpan)
    ->Arg(kTurnStill)
    ->Arg(kHand)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The most a pass can ask of the analysis: three difference maps with their block tests
// and two total differences, on one thread.
void BM_ThreeMapsTwoTotals(benchmark::State& state) {
    const RgbImage a = noiseFrame(3);
    const RgbImage b = noiseFrame(4);
    rotalux::ByteImage map(kWidth, kHeight);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            FrameAnalyser::differenceMap(a, b, map);
            benchmark::DoNotOptimize(FrameAnalyser::isUnchanged(map, 15, 25.0));
        }
        benchmark::DoNotOptimize(FrameAnalyser::totalDifference(a, b));
        benchmark::DoNotOptimize(FrameAnalyser::totalDifference(b, a));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreeMapsTwoTotals)->Unit(benchmark::kMillisecond);

// The two kernels apart, to show where a pass spends its time.
void BM_DifferenceMapAndBlockTest(benchmark::State& state) {
    const RgbImage a = noiseFrame(3);
    const RgbImage b = noiseFrame(4);
    rotalux::ByteImage map(kWidth, kHeight);
    for (auto _ : state) {
        FrameAnalyser::differenceMap(a, b, map);
        benchmark::DoNotOptimize(FrameAnalyser::isUnchanged(map, 15, 25.0));
    }
}
BENCHMARK(BM_DifferenceMapAndBlockTest)->Unit(benchmark::kMillisecond);

void BM_TotalDifference(benchmark::State& state) {
    const RgbImage a = noiseFrame(3);
    const RgbImage b = noiseFrame(4);
    for (auto _ : state) benchmark::DoNotOptimize(FrameAnalyser::totalDifference(a, b));
}
BENCHMARK(BM_TotalDifference)->Unit(benchmark::kMillisecond);

// The turn measurement's view comparison: a frame's grid of block means (once per frame),
// and one light-matched comparison of two grids (three per frame: both reference views and
// the frame before).
void BM_ViewGridBuild(benchmark::State& state) {
    const RgbImage a = noiseFrame(3);
    ViewGrid grid;
    for (auto _ : state) {
        grid.build(a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewGridBuild)->Unit(benchmark::kMillisecond);

void BM_ViewGridDifference(benchmark::State& state) {
    ViewGrid a;
    ViewGrid b;
    a.build(noiseFrame(3));
    b.build(noiseFrame(4));
    for (auto _ : state) benchmark::DoNotOptimize(ViewGrid::difference(a, b));
}
BENCHMARK(BM_ViewGridDifference)->Unit(benchmark::kMicrosecond);

// The engine and the sources take their settings from the data root; give them a fresh one.
class TemporaryDataRoot {
public:
    TemporaryDataRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rotalux-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        if (!path_.empty()) ::setenv("ROTALUX_DATA_ROOT", path_.c_str(), 1);
    }
    ~TemporaryDataRoot() {
        rotalux::Settings::destroyInstance();
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    TemporaryDataRoot root;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
