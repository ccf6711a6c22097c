#pragma once
// The picture a camera would see of a lidded mug standing on a turntable in front of a
// studio backdrop: rendered from the time alone, so that a recording can be replayed
// exactly and tests know the true turntable angle of every frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

enum class ImageEdge { Left, Top, Right, Bottom };

// A hand that reaches into the picture from an edge and withdraws again.
struct HandSweep {
    uint32_t enterMs = 0;  // after the start
    uint32_t durationMs = 2500;
    ImageEdge edge = ImageEdge::Left;
};

struct DemoTurntableParameters {
    // One turn of the continuous turntable.
    uint32_t periodMs = 20000;
    // The turntable stands still this long after the start.
    uint32_t leadInMs = 2000;
    // A stepper turntable turns by one step in stepMoveMs, then rests stepStopMs; its period
    // is stepsPerTurn x (stepMoveMs + stepStopMs) and periodMs is not used.
    bool stepper = false;
    int32_t stepsPerTurn = 24;
    uint32_t stepMoveMs = 300;
    uint32_t stepStopMs = 1200;
    // Sensor noise, +- grey levels per channel.
    int32_t noiseAmplitude = 3;
    // Slow brightness change of the lighting: +- this fraction over flickerPeriodMs. The
    // object fills a small part of the picture, so a few per cent of flicker already weigh
    // as much in the total difference as a few degrees of turn.
    double flickerAmplitude = 0.02;
    uint32_t flickerPeriodMs = 7000;
    // The turntable stops at this time (ms after the start) and stands at holdTurns from then
    // on, as when the user turns it back by hand to an earlier view; -1 never.
    int64_t holdFromMs = -1;
    double holdTurns = 0;
    std::vector<HandSweep> hands;
    // The lid swings open on its hinge at this time (ms after the start); -1 keeps it shut.
    int64_t lidOpensAtMs = -1;
    uint32_t lidOpeningMs = 600;
    uint32_t frameIntervalMs = 33;
    // Chooses the noise and the phase of the flicker.
    uint32_t seed = 1;
};

class DemoTurntableScene {
public:
    explicit DemoTurntableScene(DemoTurntableParameters parameters);
    ~DemoTurntableScene();
    DemoTurntableScene(const DemoTurntableScene&) = delete;
    DemoTurntableScene& operator=(const DemoTurntableScene&) = delete;

    const DemoTurntableParameters& parameters() const { return parameters_; }
    uint32_t turnPeriodMs() const;
    // The turntable's rotation ms after the start, in turns and not wrapped: 0 during the
    // lead-in, 1 after one period.
    double turnsAt(uint32_t ms) const;
    // 0 with the lid shut, 1 with the lid fully open.
    double lidOpeningAt(uint32_t ms) const;

    // Draws the scene at ms after the start into out, at out's size (at least 16 x 16).
    void render(uint32_t ms, rotalux::RgbImage& out);

private:
    struct Layout;
    void drawTurntableRim(const Layout& layout, double angle, rotalux::RgbImage& out) const;
    void drawMug(const Layout& layout, double angle, double lid, rotalux::RgbImage& out) const;
    void drawHands(const Layout& layout, uint32_t ms, rotalux::RgbImage& out) const;
    void applyLightAndNoise(uint32_t ms, rotalux::RgbImage& out) const;

    DemoTurntableParameters parameters_;
    std::vector<rotalux::Rgb8> label_;
    std::unique_ptr<Layout> layout_;
};

}  // namespace Vortiq
