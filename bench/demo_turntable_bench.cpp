// Render cost of the demo turntable: the source must draw a frame well within one frame
// interval (33 ms) so the capture engine's timing is the turntable's, not the renderer's.

#include <benchmark/benchmark.h>

#include "capture/demo_turntable_scene.h"

namespace {

using Vortiq::DemoTurntableParameters;
using Vortiq::DemoTurntableScene;

// Arguments: width, height, with a hand in the picture and the lid open (1) or not (0).
void BM_DemoTurntableRender(benchmark::State& state) {
    DemoTurntableParameters parameters;
    bool busy = state.range(2) != 0;
    if (busy) {
        parameters.hands = {{0, 1000000, Vortiq::ImageEdge::Left}};
        parameters.lidOpensAtMs = 0;
    }
    DemoTurntableScene scene(parameters);
    rotalux::RgbImage frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    uint32_t ms = parameters.leadInMs;
    for (auto _ : state) {
        scene.render(ms, frame);
        benchmark::DoNotOptimize(frame.pixels);
        ms += parameters.frameIntervalMs;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DemoTurntableRender)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
