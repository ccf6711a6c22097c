/*
 * Creates fresh output folders and saves an animation's root key frames as a Pictures output.
 * savePictures checks the target, begins a staged output and refuses an existing recording unless
 * overwrite is set. It then selects the root frames and writes the save settings, exports into the
 * staged build target and commits it in the folder's place.
 */
#include "cli/picture_output.h"

#include <ctime>
#include <filesystem>
#include <memory>

#include "core/paths.h"
#include "publish/pictures_export.h"
#include "publish/root_frame_selection.h"
#include "publish/save_types.h"
#include "publish/staged_output.h"
#include "storage/animation_serializer.h"

namespace rotalux::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kPicturesType = static_cast<int>(Vortiq::SaveType::pictures);

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

std::string parentFolder(const std::string& folder) {
    fs::path path = fs::path(folder).lexically_normal();
    // A trailing slash leaves no file name, so "/a/b/" is first cut to "/a/b" and gives "/a"; a
    // single name like "out" has no parent and is returned as given.
    if (!path.has_filename()) path = path.parent_path();
    fs::path parent = path.parent_path();
    return parent.empty() ? folder : parent.string();
}

}  // namespace

std::string newOutputFolder(const Settings& settings, std::string* error) {
    const std::string base = settings.picturesOutputFolder();
    if (!Settings::ensureDirectory(base)) {
        if (error) *error = "cannot create the folder " + base;
        return {};
    }
    const std::string name = timestamp();
    // Tries the name, then name_2 up to name_999; a failure other than the folder already existing
    // stops the search.
    for (int n = 1; n < 1000; ++n) {
        const std::string folder = joinPath(base, n == 1 ? name : name + "_" + std::to_string(n));
        std::error_code code;
        // create_directory is false for an existing folder, so two recorders never share one.
        if (fs::create_directory(folder, code)) return folder;
        if (code) break;
    }
    if (error) *error = "cannot create a new folder in " + base;
    return {};
}

int64_t savePictures(Settings& settings, Vortiq::Animation& animation, const PictureSave& save, std::string* error) {
    Vortiq::Sequence* root = animation.root();
    // Only the output key frames count; a missing root or no frames gives the -1 error.
    const int32_t kept = root != nullptr ? static_cast<int32_t>(root->outputKeyFrames().size()) : 0;
    if (kept == 0) {
        if (error) *error = "there are no pictures to save";
        return -1;
    }
    const std::string folder = fs::absolute(save.folder).lexically_normal().string();
    const Vortiq::OutputPlace place{Vortiq::SaveType::pictures, false, folder};
    if (std::string problem = Vortiq::targetProblem(place); !problem.empty()) {
        if (error) *error = "cannot save into " + save.folder + ": " + problem;
        return -1;
    }
    std::unique_ptr<Vortiq::StagedOutput> staged = Vortiq::StagedOutput::begin(place, {}, error);
    if (!staged) return -1;
    if (std::string existing = Vortiq::existingOutputPart(place); !existing.empty() && !save.overwrite) {
        if (error) *error = existing + " exists; add --overwrite to replace it";
        return -1;
    }
    Vortiq::selectRootFrames(*root, kept);
    // What the save settings dialog writes on OK for a Pictures save.
    settings.setInt("Save", "FileType", kPicturesType);
    // The recorded size replaces the stored picture size only when both sides are positive.
    if (!save.keepStoredSize && save.frameWidth > 0 && save.frameHeight > 0) {
        settings.setInt("Pictures", "ImageWidth", save.frameWidth);
        settings.setInt("Pictures", "ImageHeight", save.frameHeight);
    }
    settings.setInt("Pictures", "RootFrames", kept);
    settings.setString("Pictures", "LastSaveDir", parentFolder(save.folder));
    if (!Vortiq::exportPictures(settings, animation, staged->buildTarget(), error) || !staged->commit(error)) return -1;
    // The count is taken afresh from the serializer's export frames, not from kept.
    return static_cast<int64_t>(Vortiq::AnimationSerializer::collectExportFrames(animation).size());
}

}  // namespace rotalux::cli
