// Publishes an HTML5 page with the real builder from generated pictures, for the browser
// tests: make_html5_fixture <folder> <page file name> [picture count]
// Every picture is one flat colour, neighbours far apart on the colour wheel. Prints one
// line of JSON: the colour of each published picture, in order.
// The viewer files come from $ROTALUX_PROGRAM_DIR/Html5/common; the working data root is a
// temporary folder removed on exit.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/html5_builder.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

constexpr int32_t kSourceWidth = 640;
constexpr int32_t kSourceHeight = 480;

// Fully saturated colour of the hue (degrees).
rotalux::Rgb8 colourOfHue(double hue) {
    auto channel = [hue](double n) {
        double k = std::fmod(n + hue / 60.0, 6.0);
        double amount = std::max(0.0, std::min({k, 4.0 - k, 1.0}));
        return static_cast<uint8_t>(255.0 * (1.0 - amount) + 0.5);
    };
    return {channel(5), channel(3), channel(1)};
}

int publish(const std::string& folder, const std::string& pageName, int count) {
    rotalux::test::StorageFixture fixture;
    Vortiq::Sequence& root = fixture.animation.createRootSequence();
    const std::string pictures = fixture.root.file("captured");
    std::filesystem::create_directories(pictures);
    std::string colours;
    for (int i = 0; i < count; ++i) {
        const rotalux::Rgb8 colour = colourOfHue(((i * 7) % count) * 360.0 / count);
        const std::string path = rotalux::joinPath(pictures, std::to_string(i) + ".jpg");
        if (!rotalux::codecs::saveJpeg(rotalux::test::makeImage(kSourceWidth, kSourceHeight, colour), path, 95)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        fixture.addKeyFrame(root, path, true);
        colours += (i ? ",[" : "[") + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                   std::to_string(colour.blue) + "]";
    }
    std::string error;
    const std::string page = rotalux::joinPath(folder, pageName);
    if (!Vortiq::Html5Builder(fixture.settings)
             .build(page, fixture.animation.sequences(), fixture.animation.snapshots(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("{\"colours\":[%s]}\n", colours.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <page file name> [picture count]\n", argv[0]);
        return 2;
    }
    const int count = argc > 3 ? std::atoi(argv[3]) : 24;
    if (count < 1) return 2;
    return publish(argv[1], argv[2], count);
}
