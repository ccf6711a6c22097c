// Publishes an HTML5 page with the real builder from generated pictures, for the browser
// tests: make_html5_fixture <folder> <page file name> [picture count] [branch count 0..3]
// Every root picture is one flat colour, neighbours far apart on the colour wheel; branch
// pictures are duller colours (no channel above 220), so none is taken for a root picture.
// The branches (zones drawn on the 640 x 480 pictures): 1 "up" in the left half of root
// picture 0, 2 "click" in its right half, 3 "down" anywhere on root picture 1; three
// pictures each. Prints one line of JSON: the colour of each published root picture, in
// order, and of each branch's pictures.
// The viewer files come from $ROTALUX_PROGRAM_DIR/Html5/common; the working data root is a
// temporary folder removed on exit.

#include <algorithm>
#include <array>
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

struct BranchPlan {
    int32_t rootPicture;
    int32_t trigger;
    Vortiq::Zone zone;
    std::array<rotalux::Rgb8, 3> colours;
};

const BranchPlan kBranches[] = {
    {0, Vortiq::Sequence::kTriggerUp, {0, 0, 320, 480}, {{{20, 20, 20}, {110, 110, 110}, {200, 200, 200}}}},
    {0, Vortiq::Sequence::kTriggerClick, {320, 0, 640, 480}, {{{200, 120, 120}, {120, 200, 120}, {120, 120, 200}}}},
    {1, Vortiq::Sequence::kTriggerDown, {0, 0, 640, 480}, {{{90, 40, 140}, {140, 90, 40}, {40, 140, 90}}}},
};

std::string colourText(rotalux::Rgb8 colour) {
    return "[" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue) + "]";
}

bool writePicture(const std::string& path, rotalux::Rgb8 colour) {
    if (rotalux::codecs::saveJpeg(rotalux::test::makeImage(kSourceWidth, kSourceHeight, colour), path, 95)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

int publish(const std::string& folder, const std::string& pageName, int count, int branchCount) {
    rotalux::test::StorageFixture fixture;
    Vortiq::Sequence& root = fixture.animation.createRootSequence();
    const std::string pictures = fixture.root.file("captured");
    std::filesystem::create_directories(pictures);
    std::string colours;
    for (int i = 0; i < count; ++i) {
        const rotalux::Rgb8 colour = colourOfHue(((i * 7) % count) * 360.0 / count);
        const std::string path = rotalux::joinPath(pictures, std::to_string(i) + ".jpg");
        if (!writePicture(path, colour)) return 1;
        fixture.addKeyFrame(root, path, true);
        colours += (i ? "," : "") + colourText(colour);
    }
    std::string branches;
    for (int b = 0; b < branchCount; ++b) {
        const BranchPlan& plan = kBranches[b];
        Vortiq::Sequence& branch = fixture.animation.createBranch(*root.keyFrames[plan.rootPicture % count]);
        branch.name = "branch " + std::to_string(b + 1);
        branch.triggerType = plan.trigger;
        branch.zone = plan.zone;
        branch.previewWidth = kSourceWidth;
        branch.previewHeight = kSourceHeight;
        branches += b ? ",[" : "[";
        for (size_t i = 0; i < plan.colours.size(); ++i) {
            const std::string path = rotalux::joinPath(pictures, "b" + std::to_string(b) + "_" + std::to_string(i) + ".jpg");
            if (!writePicture(path, plan.colours[i])) return 1;
            fixture.addKeyFrame(branch, path);
            branches += (i ? "," : "") + colourText(plan.colours[i]);
        }
        branches += "]";
    }
    std::string error;
    const std::string page = rotalux::joinPath(folder, pageName);
    if (!Vortiq::Html5Builder(fixture.settings)
             .build(page, fixture.animation.sequences(), fixture.animation.snapshots(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("{\"colours\":[%s],\"branches\":[%s]}\n", colours.c_str(), branches.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <page file name> [picture count] [branch count 0..3]\n", argv[0]);
        return 2;
    }
    const int count = argc > 3 ? std::atoi(argv[3]) : 24;
    const int branchCount = argc > 4 ? std::atoi(argv[4]) : 0;
    if (count < 1 || branchCount < 0 || branchCount > static_cast<int>(std::size(kBranches))) return 2;
    return publish(argv[1], argv[2], count, branchCount);
}
