// Publishes a small animation with the real Flash builders, for the browser tests:
//   make_flash_fixture <folder>
// writes <folder>/show.swf (the single file, compiled by the ActionScript compiler) and the
// folder form <folder>/turn with its preview page turn.html and the preview player.
// The animation: a root turn of 12 pictures; branch 1 (4 pictures, entered by a click inside
// its zone, drawn on a 640 x 480 preview) hangs on root picture 3; branch 2 (2 pictures,
// entered by dragging up) on root picture 8. Every picture is one flat colour, far apart on
// the colour wheel from the others. The automatic rotation waits ten minutes, so the player
// stays still for the tests' own input.
// Prints one line of JSON: the picture size, the file names, and the colour of every
// picture per sequence (the branches with their parent root picture, trigger and zone in
// picture coordinates). Exit status 1 with the compiler's lines on stderr when a build fails.
// The player files come from $ROTALUX_PROGRAM_DIR/Flash; the working data root is a
// temporary folder removed on exit.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/flash_builder.h"
#include "publish/player_source_generator.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 360;
constexpr int32_t kRootFrames = 12;
constexpr int32_t kPreviewWidth = 640;
constexpr int32_t kPreviewHeight = 480;
constexpr int32_t kWaitBeforeTurningMs = 600000;

struct BranchPlan {
    const char* trigger;
    int32_t triggerType;
    int32_t parentRootFrame;
    int32_t frames;
    Vortiq::Zone zone;  // on the preview
};
const BranchPlan kBranches[] = {
    {"click", Vortiq::Sequence::kTriggerClick, 3, 4, {160, 120, 400, 280}},
    {"up", Vortiq::Sequence::kTriggerUp, 8, 2, {0, 0, kPreviewWidth, kPreviewHeight}},
};
constexpr int32_t kPictureCount = kRootFrames + 4 + 2;

// Fully saturated colour of the hue (degrees).
rotalux::Rgb8 colourOfHue(double hue) {
    auto channel = [hue](double n) {
        double k = std::fmod(n + hue / 60.0, 6.0);
        double amount = std::max(0.0, std::min({k, 4.0 - k, 1.0}));
        return static_cast<uint8_t>(255.0 * (1.0 - amount) + 0.5);
    };
    return {channel(5), channel(3), channel(1)};
}

std::string json(const rotalux::Rgb8& c) {
    return "[" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "]";
}

std::string json(const std::vector<rotalux::Rgb8>& colours) {
    std::string text = "[";
    for (size_t i = 0; i < colours.size(); ++i) text += (i ? "," : "") + json(colours[i]);
    return text + "]";
}

class FixtureAnimation {
public:
    bool build(std::string& description) {
        pictures_ = fixture_.root.file("captured");
        std::filesystem::create_directories(pictures_);
        Vortiq::Sequence& root = fixture_.animation.createRootSequence();
        root.triggerType = Vortiq::Sequence::kClockwise;
        std::vector<rotalux::Rgb8> rootColours;
        std::vector<Vortiq::KeyFrame*> rootFrames;
        for (int32_t i = 0; i < kRootFrames; ++i) {
            Vortiq::KeyFrame* frame = add(root, rootColours);
            if (!frame) return false;
            rootFrames.push_back(frame);
        }
        std::string branches;
        for (const BranchPlan& plan : kBranches) {
            Vortiq::Sequence& branch = fixture_.animation.createBranch(*rootFrames[plan.parentRootFrame]);
            branch.name = plan.trigger;
            branch.triggerType = plan.triggerType;
            branch.zone = plan.zone;
            branch.previewWidth = kPreviewWidth;
            branch.previewHeight = kPreviewHeight;
            std::vector<rotalux::Rgb8> colours;
            for (int32_t k = 0; k < plan.frames; ++k)
                if (!add(branch, colours)) return false;
            const Vortiq::Zone& z = plan.zone;
            branches += std::string(branches.empty() ? "" : ",") + "{\"trigger\":\"" + plan.trigger +
                        "\",\"parentRootFrame\":" + std::to_string(plan.parentRootFrame) + ",\"zone\":[" +
                        std::to_string(z.left * kWidth / kPreviewWidth) + "," +
                        std::to_string(z.top * kHeight / kPreviewHeight) + "," +
                        std::to_string((z.right - z.left) * kWidth / kPreviewWidth) + "," +
                        std::to_string((z.bottom - z.top) * kHeight / kPreviewHeight) +
                        "],\"colours\":" + json(colours) + "}";
        }
        description = "\"root\":" + json(rootColours) + ",\"branches\":[" + branches + "]";

        rotalux::Settings& settings = fixture_.settings;
        settings.setInt("Flash", "ImageWidth", kWidth);
        settings.setInt("Flash", "ImageHeight", kHeight);
        settings.setInt("Flash", "EnlargeScale", 2);
        settings.setInt("Flash", "AutoRotateDelay", kWaitBeforeTurningMs);
        return true;
    }

    // The single file; false with the compiler's lines when it wrote no output.
    bool publishSingleFile(const std::string& output, std::string& error) {
        Vortiq::PlayerSourceGenerator generator(fixture_.settings);
        if (!generator.build(output, fixture_.animation.sequences(), fixture_.animation.snapshots(), &error))
            return false;
        if (std::filesystem::is_regular_file(output)) return true;
        error = "the compile wrote no " + output + ":\n" + rotalux::test::readTextFile(fixture_.settings.compileErrorFile());
        return false;
    }

    bool publishFolder(const std::string& dataFolder, std::string& error) {
        return Vortiq::FlashBuilder(fixture_.settings)
            .build(dataFolder, fixture_.animation.sequences(), fixture_.animation.snapshots(), &error);
    }

private:
    rotalux::test::StorageFixture fixture_;
    std::string pictures_;
    int32_t drawn_ = 0;

    // A picture at twice the published size, so that both sizes are scaled down from it.
    Vortiq::KeyFrame* add(Vortiq::Sequence& sequence, std::vector<rotalux::Rgb8>& colours) {
        const int32_t i = drawn_++;
        const rotalux::Rgb8 colour = colourOfHue(((i * 7) % kPictureCount) * 360.0 / kPictureCount);
        const std::string path = rotalux::joinPath(pictures_, std::to_string(i) + ".jpg");
        if (!rotalux::codecs::saveJpeg(rotalux::test::makeImage(2 * kWidth, 2 * kHeight, colour), path, 95)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return nullptr;
        }
        colours.push_back(colour);
        return &fixture_.addKeyFrame(sequence, path, true);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    FixtureAnimation animation;
    std::string description, error;
    if (!animation.build(description)) return 1;
    if (!animation.publishSingleFile(rotalux::joinPath(folder, "show.swf"), error) ||
        !animation.publishFolder(rotalux::joinPath(folder, "turn"), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("{\"width\":%d,\"height\":%d,\"swf\":\"show.swf\",\"page\":\"turn.html\",%s}\n", kWidth, kHeight,
                description.c_str());
    return 0;
}
