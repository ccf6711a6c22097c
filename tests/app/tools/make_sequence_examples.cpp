// Draws the branch editor's two example pictures (resources/sequence_example1.jpg and
// sequence_example2.jpg) from the demo turntable: the mug with its lid shut, then open, the
// active zone around the lid in blue. Run after changing the demo scene:
//   cmake --build build/default --target make_sequence_examples
//   build/default/tests/app/make_sequence_examples resources

#include <cstdio>
#include <string>

#include "capture/demo_turntable_scene.h"
#include "codecs/picture_codecs.h"

namespace {

constexpr int32_t kSceneWidth = 640, kSceneHeight = 480;
// The part of the scene shown: the top of the mug and the room the open lid takes.
constexpr int32_t kLeft = 100, kTop = 0, kWidth = 440, kHeight = 330;
// The zone around the lid, in the shown part's pixels.
constexpr int32_t kZoneLeft = 96, kZoneTop = 8, kZoneRight = 352, kZoneBottom = 232;

rotalux::RgbImage example(bool lidOpen) {
    Vortiq::DemoTurntableParameters parameters;
    parameters.holdFromMs = 0;
    parameters.holdTurns = 0.05;  // the handle and the lid's hinge to the left
    parameters.lidOpensAtMs = lidOpen ? 0 : -1;
    parameters.lidOpeningMs = 0;
    parameters.noiseAmplitude = 0;
    parameters.flickerAmplitude = 0;
    Vortiq::DemoTurntableScene scene(parameters);
    rotalux::RgbImage full;
    full.resize(kSceneWidth, kSceneHeight);
    scene.render(1000, full);
    rotalux::RgbImage shown;
    shown.resize(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) shown.at(x, y) = full.at(kLeft + x, kTop + y);
    const rotalux::Rgb8 blue{30, 80, 230};
    for (int32_t t = 0; t < 3; ++t) {
        for (int32_t x = kZoneLeft; x <= kZoneRight; ++x) shown.at(x, kZoneTop + t) = shown.at(x, kZoneBottom - t) = blue;
        for (int32_t y = kZoneTop; y <= kZoneBottom; ++y) shown.at(kZoneLeft + t, y) = shown.at(kZoneRight - t, y) = blue;
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (int n = 1; n <= 2; ++n) {
        const std::string path = folder + "/sequence_example" + std::to_string(n) + ".jpg";
        std::string error;
        if (!rotalux::codecs::saveJpeg(example(n == 2), path, 90, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
