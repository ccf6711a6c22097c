// The branch editor's preview while the user turns the object back to the start view: a
// 1280 x 720 live picture copied from the source and drawn with the start picture blended
// over it at the reference opacity (two ways), against the same frame drawn plainly (the
// recording step). Both through the preview control, as the editor draws them; the figure to beat is
// the source's frame interval (33 ms at 30 frames per second). Needs an X display (Xvfb).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <memory>

#include "app/sequence_wizard.h"
#include "capture/demo_turntable_scene.h"
#include "ui/opengl_control.h"

namespace {

constexpr int kSourceWidth = 1280, kSourceHeight = 720;
// The editor's preview on a 1366 x 768 screen.
constexpr int kPreviewWidth = 853, kPreviewHeight = 480;
constexpr uint8_t kReferenceAlpha = 127;

// Draws a frame on demand, as the widget does when it repaints, into its own frame buffer.
class Preview : public COpenGLControl {
public:
    void drawNow() {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

struct Scene {
    rotalux::RgbImage frame{kSourceWidth, kSourceHeight};
    rotalux::RgbImage reference{kSourceWidth, kSourceHeight};
    rotalux::RgbImage live;
    rotalux::RgbImage blended;
    Scene() {
        Vortiq::DemoTurntableScene scene({});
        scene.render(4000, reference);
        scene.render(4600, frame);
    }
};

enum class Overlay { none, twoBlendedDraws, blendedOnce };

void drawFrames(benchmark::State& state, Overlay overlay) {
    Scene scene;
    Preview control;
    control.setFixedSize(kPreviewWidth, kPreviewHeight);
    const double zoom = static_cast<double>(kPreviewWidth) / kSourceWidth;
    int64_t painted = 0;
    control.setPaintRoutine([&](COpenGLControl& c) {
        ++painted;
        c.beginFrame();
        c.setZoom(zoom);
        if (overlay == Overlay::twoBlendedDraws) {
            c.drawImageWithAlpha(scene.live, static_cast<uint8_t>(255 - kReferenceAlpha));
            c.drawImageWithAlpha(scene.reference, kReferenceAlpha);
        } else if (overlay == Overlay::blendedOnce) {
            rotalux::blendReference(scene.live, scene.reference, kReferenceAlpha, scene.blended);
            c.drawImage(scene.blended);
        } else {
            c.drawImage(scene.live);
            c.drawCenterCross(0.0f, 1.0f, 0.0f);
        }
        c.showFrame();
    });
    control.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // The editor copies each new frame from the source, then draws it.
        scene.live.resize(kSourceWidth, kSourceHeight);
        rotalux::copy(scene.frame, scene.live);
        control.drawNow();
    }
    if (painted < static_cast<int64_t>(state.iterations())) state.SkipWithError("the control did not paint every frame");
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The recording step: the live picture and the centre cross.
void BM_PreviewLiveOnly(benchmark::State& state) { drawFrames(state, Overlay::none); }
BENCHMARK(BM_PreviewLiveOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay as two pictures blended in the preview (each turned into RGBA and blended by
// the GL pipeline): the plain way, and the baseline.
void BM_PreviewOverlayTwoBlendedDraws(benchmark::State& state) { drawFrames(state, Overlay::twoBlendedDraws); }
BENCHMARK(BM_PreviewOverlayTwoBlendedDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay as the editor draws it: blended into one picture first, drawn once.
void BM_PreviewOverlayBlendedOnce(benchmark::State& state) { drawFrames(state, Overlay::blendedOnce); }
BENCHMARK(BM_PreviewOverlayBlendedOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blend alone (CPU, one core).
void BM_BlendReference(benchmark::State& state) {
    Scene scene;
    scene.live = scene.frame;
    for (auto _ : state) {
        rotalux::blendReference(scene.live, scene.reference, kReferenceAlpha, scene.blended);
        benchmark::DoNotOptimize(scene.blended.pixels);
    }
}
BENCHMARK(BM_BlendReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
