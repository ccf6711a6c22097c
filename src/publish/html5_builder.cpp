#include "publish/html5_builder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/ini_file.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "storage/file_utilities.h"
#include "storage/picture_writer.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

constexpr std::string_view kSection = "HTML5";

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// The first file the page needs that the folder lacks; empty when none is missing.
std::string missingCommonFile(const std::string& folder) {
    for (const std::string& file : html5CommonFiles()) {
        std::error_code ignored;
        if (!fs::is_regular_file(rotalux::joinPath(folder, file), ignored)) return file;
    }
    return {};
}

// The page's folder: the path up to its last separator, "." for a bare name.
std::string pageFolder(const std::string& outputPath) {
    const size_t slash = outputPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return outputPath.substr(0, slash);
}

// Trigger names the viewer knows; a branch without one is played only from the strip.
std::string triggerName(int32_t triggerType) {
    switch (triggerType) {
        case Sequence::kTriggerLeft: return "left";
        case Sequence::kTriggerRight: return "right";
        case Sequence::kTriggerUp: return "up";
        case Sequence::kTriggerDown: return "down";
        case Sequence::kTriggerClick: return "click";
        default: return {};
    }
}

// The published root picture a branch starts from: its own key frame's, or, when a thinned
// turn left that one out, the nearest published one (the earlier of two as near), so that
// its trigger still answers on a picture that looks like the one its zone was drawn on.
int32_t branchRootPicture(const Sequence& root, const std::vector<KeyFrame*>& published, const KeyFrame* parent) {
    auto positionOf = [&root](const KeyFrame* keyFrame) {
        return std::find(root.keyFrames.begin(), root.keyFrames.end(), keyFrame) - root.keyFrames.begin();
    };
    const auto wanted = positionOf(parent);
    int32_t best = 0;
    auto bestDistance = std::numeric_limits<std::ptrdiff_t>::max();
    for (size_t i = 0; i < published.size(); ++i) {
        const auto distance = std::abs(positionOf(published[i]) - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// The branch for the page: its zone (drawn on the preview) in small-picture pixels,
// truncated as the Flash output does; an empty zone without a preview size.
Html5Branch pageBranch(const Sequence& branch, int32_t rootPicture, int32_t width, int32_t height) {
    Html5Branch page{branch.name, rootPicture, triggerName(branch.triggerType)};
    if (branch.previewWidth > 0 && branch.previewHeight > 0 && !branch.zone.empty()) {
        const double sx = static_cast<double>(width) / branch.previewWidth;
        const double sy = static_cast<double>(height) / branch.previewHeight;
        const Zone& z = branch.zone;
        page.zoneX = static_cast<int32_t>(z.left * sx);
        page.zoneY = static_cast<int32_t>(z.top * sy);
        page.zoneWidth = static_cast<int32_t>((int64_t{z.right} - z.left) * sx);
        page.zoneHeight = static_cast<int32_t>((int64_t{z.bottom} - z.top) * sy);
    }
    page.lastIndex = static_cast<int32_t>(branch.outputKeyFrames().size()) - 1;
    return page;
}

}  // namespace

std::string html5BranchFolderName(size_t k) { return "branch" + std::to_string(k); }

const std::vector<std::string>& html5CommonFiles() {
    static const std::vector<std::string> files = [] {
        return std::vector<std::string>{"scripts/commons.js", "scripts/vr.js",
                                        "scripts/excanvas.js"};
    }();
    return files;
}

Html5Builder::Html5Builder() : AnimationSerializer(kSection) {}

Html5Builder::Html5Builder(rotalux::Settings& settings) : AnimationSerializer(settings, kSection) {}

std::vector<KeyFrame*> Html5Builder::publishedFrames(const SequenceList& sequences) {
    std::vector<KeyFrame*> frames;
    if (sequences.empty() || sequences.front()->deleted) return frames;
    for (KeyFrame* keyFrame : sequences.front()->keyFrames)
        if (keyFrame->selected && !keyFrame->deleted) frames.push_back(keyFrame);
    return frames;
}

std::vector<Sequence*> Html5Builder::publishedBranches(const SequenceList& sequences) {
    std::vector<Sequence*> branches;
    if (sequences.empty() || sequences.front()->deleted) return branches;
    const Sequence& root = *sequences.front();
    for (size_t i = 1; i < sequences.size(); ++i) {
        Sequence* branch = sequences[i].get();
        const KeyFrame* parent = branch->parentKeyFrame;
        if (branch->deleted || parent == nullptr || parent->deleted || parent->sequence != &root) continue;
        if (!branch->outputKeyFrames().empty()) branches.push_back(branch);
    }
    return branches;
}

bool Html5Builder::build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList&,
                         std::string* error) {
    const std::vector<KeyFrame*> frames = publishedFrames(sequences);
    const std::vector<Sequence*> branches = frames.empty() ? std::vector<Sequence*>{} : publishedBranches(sequences);
    frameCount_ = static_cast<int32_t>(frames.size());
    branchCount_ = static_cast<int32_t>(branches.size());
    const std::string folder = pageFolder(outputPath);
    filesFolderName_ = html5FilesFolderName(fs::path(outputPath).filename().string());
    const int32_t scale = rotalux::setting::enlargeScale(kSection).read(settings());

    // Everything that can be known to fail is checked before the first file is written.
    if (frames.empty()) return fail(error, "no root key frame is selected for the HTML5 page");
    if (imageWidth < 1 || imageHeight < 1 || scale < 1)
        return fail(error, "the HTML5 picture size or enlargement is not positive");
    const std::string commonSource = rotalux::joinPath(settings().html5HomeFolder(), "common");
    if (std::string missing = missingCommonFile(commonSource); !missing.empty())
        return fail(error, "the viewer file " + rotalux::joinPath(commonSource, missing) + " is missing");

    // copyFolder reports nothing, so the copy is checked file by file.
    const std::string commonTarget = rotalux::joinPath(folder, "common");
    copyFolder(commonSource, commonTarget, false);
    if (std::string missing = missingCommonFile(commonTarget); !missing.empty())
        return fail(error, "cannot copy the viewer file " + rotalux::joinPath(commonTarget, missing));
    // A copy cut short by a full disk leaves the file in place but not whole.
    for (const std::string& file : html5CommonFiles()) {
        std::error_code a, b;
        if (fs::file_size(rotalux::joinPath(commonSource, file), a) != fs::file_size(rotalux::joinPath(commonTarget, file), b))
            return fail(error, "cannot copy the viewer file " + rotalux::joinPath(commonTarget, file) + " whole");
    }

    const std::string files = rotalux::joinPath(folder, filesFolderName_);
    // Each picture is decoded once for both sizes (and a branch's last also for its thumbnail).
    std::vector<PictureJob> jobs;
    auto addSet = [&](const std::string& setFolder, const std::vector<KeyFrame*>& setFrames) {
        const std::string small = rotalux::joinPath(setFolder, "small"), big = rotalux::joinPath(setFolder, "big");
        if (!rotalux::Settings::ensureDirectory(small) || !rotalux::Settings::ensureDirectory(big))
            return fail(error, "cannot create the folder " + setFolder);
        for (size_t i = 0; i < setFrames.size(); ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            jobs.push_back({setFrames[i]->currentPicturePath(),
                            {{rotalux::joinPath(small, name), imageWidth, imageHeight, jpegQuality},
                             {rotalux::joinPath(big, name), scale * imageWidth, scale * imageHeight, jpegQuality}}});
        }
        return true;
    };
    if (!addSet(files, frames)) return false;
    Html5PageValues values{filesFolderName_, frameCount_ - 1, imageWidth, imageHeight, scale,
                           settings().getString("App", "HomeAddress")};
    const auto thumbnailHeight = static_cast<int32_t>(std::max<int64_t>(1, int64_t{kBranchThumbnailWidth} * imageHeight / imageWidth));
    for (size_t k = 0; k < branches.size(); ++k) {
        const std::string branchFolder = rotalux::joinPath(files, html5BranchFolderName(k + 1));
        if (!addSet(branchFolder, branches[k]->outputKeyFrames())) return false;
        jobs.back().outputs.push_back(
            {rotalux::joinPath(branchFolder, "thumbnail.jpg"), kBranchThumbnailWidth, thumbnailHeight, jpegQuality});
        values.branches.push_back(pageBranch(*branches[k],
                                             branchRootPicture(*sequences.front(), frames, branches[k]->parentKeyFrame),
                                             imageWidth, imageHeight));
    }
    if (!writePictureJobs(jobs, kPictureWriterThreads, error)) return false;

    // Whole or absent: written beside the target and renamed over it.
    if (!rotalux::writeFileAtomically(outputPath, html5PageText(values)))
        return fail(error, "cannot write " + outputPath);
    settings().setString(kSection, "LastSaveDir", folder);
    return true;
}

}  // namespace Vortiq
