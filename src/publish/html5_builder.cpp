#include "publish/html5_builder.h"

#include <filesystem>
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


}  // namespace

const std::vector<std::string>& html5CommonFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> list = {"scripts/commons.js", "scripts/prototype.js", "scripts/vr.js",
                                         "scripts/excanvas.js"};
        for (const char* icon : {"auto_rotate", "manual_rotate", "enlarge"})
            for (const char* state : {"up", "over", "down"})
                list.push_back(std::string("icons/") + icon + "_" + state + ".png");
        return list;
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

bool Html5Builder::build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList&,
                         std::string* error) {
    const std::vector<KeyFrame*> frames = publishedFrames(sequences);
    frameCount_ = static_cast<int32_t>(frames.size());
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
    const std::string small = rotalux::joinPath(files, "small"), big = rotalux::joinPath(files, "big");
    if (!rotalux::Settings::ensureDirectory(small) || !rotalux::Settings::ensureDirectory(big))
        return fail(error, "cannot create the folder " + files);

    // Each picture is decoded once for both sizes.
    std::vector<PictureJob> jobs;
    jobs.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        jobs.push_back({frames[i]->currentPicturePath(),
                        {{rotalux::joinPath(small, name), imageWidth, imageHeight, jpegQuality},
                         {rotalux::joinPath(big, name), scale * imageWidth, scale * imageHeight, jpegQuality}}});
    }
    if (!writePictureJobs(jobs, kPictureWriterThreads, error)) return false;

    Html5PageValues values{filesFolderName_, frameCount_ - 1, imageWidth, imageHeight, scale,
                           settings().getString("App", "HomeAddress")};
    // Whole or absent: written beside the target and renamed over it.
    if (!rotalux::writeFileAtomically(outputPath, html5PageText(values)))
        return fail(error, "cannot write " + outputPath);
    settings().setString(kSection, "LastSaveDir", folder);
    return true;
}

}  // namespace Vortiq
