// The turn measurement under a slow brightness drift of the lighting: the engine records a
// continuous 20 s turn of the demo turntable on a manual clock while the light swells and
// fades by up to 6 % over 3 to 13 s. The seed sets the drift's phase: seed mod 1000
// thousandths of a cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/demo_turntable_source.h"
#include "capture/engine_test_support.h"
#include "capture/system.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using namespace rotalux;
using test::eventually;
using test::TimedSink;

constexpr uint32_t kTurnMs = 20000;

struct Lighting {
    double amplitude;
    uint32_t periodMs;
    uint32_t seed;
};

struct TurnResult {
    bool finished = false;
    bool measured = false;
    int32_t period = 0;
    int32_t estimate1 = 0;
    int32_t estimate2 = 0;
    double truth = 0;

    double errorPercent() const { return (period - truth) / truth * 100; }
};

TurnResult recordTurn(const Lighting& lighting) {
    rotalux::test::TempDataRoot root;
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "Period", static_cast<int32_t>(kTurnMs));
    ManualClock clock{10000};
    TimedSink sink{clock};
    DemoTurntableParameters scene;
    scene.periodMs = kTurnMs;
    scene.flickerAmplitude = lighting.amplitude;
    scene.flickerPeriodMs = lighting.periodMs;
    scene.seed = lighting.seed;
    DemoTurntableSource source(scene, clock);

    TurnResult result;
    result.truth = source.scene().turnPeriodMs();
    auto engine = std::make_unique<System>(&sink, settings, clock);
    engine->pause();
    engine->attachSource(&source);
    engine->requestNewSequence();
    if (!eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; })) return result;
    engine->requestStartRecording();
    result.finished = eventually([&] { return sink.count(WM_TURN_FINISHED) == 1 || sink.count(WM_VIDEO_SOURCE_FAILED); }) &&
                      sink.count(WM_TURN_FINISHED) == 1;
    engine->pause();
    if (!result.finished) return result;
    const test::TimedMessage finished = sink.of(WM_TURN_FINISHED).at(0);
    result.measured = finished.wParam == 0;
    result.period = static_cast<int32_t>(finished.lParam);
    result.estimate1 = engine->periodEstimate1();
    result.estimate2 = engine->periodEstimate2();
    return result;
}

std::string describe(const Lighting& lighting, const TurnResult& r) {
    char line[200];
    std::snprintf(line, sizeof line, "| %.2f | %u s | %u | %s | %d | %+.2f %% | %d | %d |", lighting.amplitude,
                  lighting.periodMs / 1000, lighting.seed, r.measured ? "measured" : "timed out", r.period,
                  r.errorPercent(), r.estimate1, r.estimate2);
    return line;
}

// Every lighting of the table: the turn is measured within 1 % of the truth or times out,
// and a steady light and the demo's own drift (2 % over 7 s) are measured at every phase.
// Prints the table quoted in the performance notes.
TEST(FlickerTable, EveryLightingMeasuresWithinOnePercentOrTimesOut) {
    std::printf("| flicker | flicker period | seed | outcome | period (ms) | error | t1 (ms) | t2 (ms) |\n"
                "|---|---|---|---|---|---|---|---|\n");
    int cells = 0;
    int withinHalfPercent = 0;
    for (double amplitude : {0.0, 0.02, 0.04, 0.06})
        for (uint32_t periodMs : {3000u, 7000u, 13000u})
            for (uint32_t seed : {1u, 126u, 251u, 376u}) {
                if (amplitude == 0 && (periodMs != 7000 || seed != 1)) continue;  // no drift: one run says it
                const Lighting lighting{amplitude, periodMs, seed};
                const TurnResult r = recordTurn(lighting);
                ++cells;
                std::printf("%s\n", describe(lighting, r).c_str());
                std::fflush(stdout);
                ASSERT_TRUE(r.finished) << describe(lighting, r);
                if (r.measured) {
                    EXPECT_NEAR(r.period, r.truth, r.truth * 0.01) << describe(lighting, r);
                    withinHalfPercent += std::abs(r.errorPercent()) <= 0.5;
                }
                const bool mustMeasure = amplitude == 0 || (amplitude == 0.02 && periodMs == 7000);
                if (mustMeasure) {
                    EXPECT_TRUE(r.measured) << describe(lighting, r);
                }
            }
    std::printf("%d of %d lightings measured within 0.5 %%\n", withinHalfPercent, cells);
}

}  // namespace
}  // namespace Vortiq
