/*
 * Runs the import command. The source named in the options (picture lists, a folder, a video or a
 * saved animation data file) is made absolute, its import kind is written to the settings, and the
 * animation is loaded from it. A loaded animation must pass importAccepted. It is then reported,
 * edited with the command's edits and published to the given targets, or to a new timestamped
 * Pictures folder when none is given. Each failure goes to the reporter's onError and ends the
 * command with kExitFailure.
 */
#include "cli/import_command.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "capture/video_import.h"
#include "cli/edit_options.h"
#include "cli/event_reporters.h"
#include "cli/picture_output.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "publish/publisher.h"
#include "storage/animation_loader.h"
#include "storage/picture_order.h"
#include "storage/picture_pathes_animation_loader.h"
#include "storage/xml_animation_loader.h"

namespace rotalux::cli {

namespace fs = std::filesystem;

using Vortiq::absolutePath;
using Vortiq::oneLine;

namespace {

// The import kinds of the source selection: 0 video file, 1 saved picture set, 2 pictures.
constexpr int kImportInput = 2;
// The values given to setImportKind in importAndPublish; folder and picture lists both map to
// kImportPictures.
constexpr int kImportVideo = 0;
constexpr int kImportSavedSet = 1;
constexpr int kImportPictures = 2;

// The json option selects JSON lines; otherwise text, redrawn in place only when the console says
// it is a terminal.
std::unique_ptr<CommandReporter> makeReporter(const CommandOptions& options, Console& console) {
    if (options.json) return std::make_unique<JsonReporter>(console.out, console.err);
    return std::make_unique<TextReporter>(console.out, console.err, console.terminal);
}

// The extension is lowered byte by byte, so "a.JPG" and "b.Png" match, while "c.gif" or a name
// with no extension does not.
bool isPictureName(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

std::string_view kindName(ImportKind kind) {
    switch (kind) {
        case ImportKind::pictures: return "pictures";
        case ImportKind::folder: return "folder";
        case ImportKind::video: return "video";
        case ImportKind::animation: return "animation";
        case ImportKind::none: break;
    }
    return {};
}

// The picture paths of the import (not for a saved animation); false with a message.
// extracted: the pictures a video gave before the one-turn cut.
bool importedPaths(const ImportSpec& spec, Settings& settings, CommandReporter& reporter,
                   std::vector<std::string>& paths, int32_t& extracted, std::string* error) {
    // A video is turned into pictures in the settings' run folder, and each progress step is
    // forwarded to onVideoProgress.
    if (spec.kind == ImportKind::video) {
        const Vortiq::VideoImportResult result = Vortiq::importVideo(
            spec.path, settings.runFolder(settings.videoPicturesFolder()), Vortiq::VideoImportOptions::fromSettings(settings),
            [&](const Vortiq::ImportProgress& progress) {
                reporter.onVideoProgress(progress.framesRead, progress.picturesSaved);
            });
        if (!result.ok()) {
            // The message is the string the result names, or a fixed one when it names none,
            // followed by any reason and the video path.
            const std::string text = result.messageNumber != 0 ? loadString(result.messageNumber) : loadString(287);
            *error = oneLine(text) + " " + (result.reason.empty() ? "" : result.reason + " ") + "(" + spec.path + ")";
            return false;
        }
        paths = result.pictures;
        extracted = result.picturesExtracted;
        return true;
    }
    if (spec.kind == ImportKind::folder) {
        if (!picturesOfFolder(spec.path, paths, error)) return false;
        // A folder that reads fine but holds no pictures is also a failure.
        if (paths.empty()) {
            *error = oneLine(loadString(275)) + " (no .jpg, .jpeg or .png files in " + spec.path + ")";
            return false;
        }
        return true;
    }
    // Each batch is ordered on its own copy and then appended, so the batches keep the order they
    // were given in.
    for (std::vector<std::string> batch : spec.batches) {
        Vortiq::orderByTrailingNumbers(batch);
        paths.insert(paths.end(), batch.begin(), batch.end());
    }
    // Found now rather than halfway through a save.
    std::error_code code;
    // The error_code form keeps an unreadable path from throwing; such a path is reported as
    // missing.
    for (const std::string& path : paths) {
        if (!fs::is_regular_file(path, code)) {
            *error = "the picture " + path + " does not exist";
            return false;
        }
    }
    return true;
}

// missing: the branch pictures the data file names but the disk does not hold, left out of
// the animation as the window leaves them out, so that the rest is published.
bool loadSavedAnimation(const std::string& dataFile, Settings& settings, Vortiq::Animation& animation,
                        std::vector<Vortiq::MissingBranchPicture>& missing, std::string* error) {
    const fs::path path(dataFile);
    // A bare name such as "anim.xml" has no parent, so the current folder is used.
    const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
    const std::string fileName = path.filename().string();
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        *error = "the data file " + dataFile + " does not exist";
        return false;
    }
    // The data file's folder must also hold a pictures subfolder before the loader runs.
    if (!fs::is_directory(fs::path(folder) / "pictures", code)) {
        *error = oneLine(loadString(280)) + " (" + folder + "/pictures is missing)";
        return false;
    }
    Vortiq::XmlAnimationLoader loader(settings, animation, folder, fileName);
    if (!loader.load()) {
        *error = oneLine(loadString(287)) + " (" + dataFile + " is not a readable animation data file)";
        return false;
    }
    // Missing branch pictures are removed from the loaded animation and returned, to become a
    // warning rather than an error.
    missing = Vortiq::leaveOutMissingBranchPictures(animation);
    return true;
}

ImportSummary summaryOf(const ImportSpec& spec, const Vortiq::Animation& animation) {
    ImportSummary summary;
    summary.kind = std::string(kindName(spec.kind));
    summary.source = spec.path;
    summary.keyFrames = animation.root() ? animation.root()->keyFrames.size() : 0;
    // Every sequence except the root counts as a branch; the empty check keeps the unsigned
    // subtraction from wrapping.
    summary.branches = animation.sequences().empty() ? 0 : animation.sequences().size() - 1;
    summary.snapshots = animation.snapshots().size();
    return summary;
}

// The first root picture's size, which a Pictures output proposes; 0 x 0 when unreadable.
int importAndPublish(const CommandOptions& options, Settings& settings, CommandReporter& reporter) {
    // Assignments are written before anything loads, so the import and the publish both see them;
    // the first that cannot be written ends the command.
    for (const SettingAssignment& a : options.settings) {
        if (!settings.setString(a.section, a.key, a.value)) {
            reporter.onError("cannot write " + a.section + "." + a.key + " to " + settings.iniPath());
            return kExitFailure;
        }
    }
    // A copy, so the caller's options keep the paths as given.
    ImportSpec spec = options.import;
    if (!spec.path.empty()) spec.path = absolutePath(spec.path);
    for (std::vector<std::string>& batch : spec.batches)
        for (std::string& path : batch) path = absolutePath(path);
    // Recorded before loading; the publish later reads the input type back from the settings when
    // it checks the root frame count.
    settings.setInputType(kImportInput);
    settings.setImportKind(spec.kind == ImportKind::video       ? kImportVideo
                           : spec.kind == ImportKind::animation ? kImportSavedSet
                                                                : kImportPictures);
    Vortiq::Animation animation(Vortiq::KeyFrameFolders::from(settings));
    std::string error;
    std::vector<std::string> paths;
    int32_t extracted = 0;
    std::vector<Vortiq::MissingBranchPicture> missing;
    if (spec.kind == ImportKind::animation) {
        if (!loadSavedAnimation(spec.path, settings, animation, missing, &error)) {
            reporter.onError(error);
            return kExitFailure;
        }
    } else {
        if (!importedPaths(spec, settings, reporter, paths, extracted, &error)) {
            reporter.onError(error);
            return kExitFailure;
        }
        Vortiq::PicturePathesAnimationLoader(animation, paths).load();
    }
    // The cut note appears only when more pictures were extracted than kept, which needs a video,
    // since extracted stays 0 otherwise: 40 extracted and 2 imported reports 38 dropped.
    if (!Vortiq::importAccepted(animation)) {
        const size_t count = animation.root() ? animation.root()->keyFrames.size() : 0;
        std::string cut;
        if (extracted > static_cast<int32_t>(count))
            cut = "; " + std::to_string(extracted) + " pictures were taken from the video and " +
                  std::to_string(extracted - static_cast<int32_t>(count)) +
                  " of them dropped, since the video holds no recognisable full turn (set App.AutoRemove=0 to keep them)";
        reporter.onError(oneLine(loadString(256)) + " (an animation needs at least " +
                         std::to_string(Vortiq::kMinimumImportedKeyFrames) + " pictures; " + std::to_string(count) +
                         " imported" + cut + ")");
        return kExitFailure;
    }
    if (!missing.empty()) reporter.onWarning(Vortiq::missingBranchPicturesMessage(missing));
    reporter.onImported(summaryOf(spec, animation));
    // Edits run after onImported, so the summary describes the animation as loaded.
    if (!applyCommandEdits(options, animation, settings, reporter)) return kExitFailure;

    std::vector<PublishTarget> targets = options.publish.targets;
    // An output folder adds a Pictures target to any publish targets; only with neither is a new
    // timestamped folder created.
    if (!options.outputFolder.empty()) {
        targets.push_back({Vortiq::SaveType::pictures, absolutePath(options.outputFolder)});
    } else if (targets.empty()) {
        const std::string folder = newOutputFolder(settings, &error);
        if (folder.empty()) {
            reporter.onError(error);
            return kExitFailure;
        }
        targets.push_back({Vortiq::SaveType::pictures, folder});
    }
    // The first picture's size goes along as the source size that the save settings may propose.
    return Vortiq::publishTargets(options.publish, targets, {settings, animation, Vortiq::firstPictureSize(animation)}, reporter)
               ? kExitSuccess
               : kExitFailure;
}

}  // namespace

// An empty string means a source was given.
std::string missingImportSource(const CommandOptions& options) {
    if (options.import.kind == ImportKind::none) return "import needs --pictures, --folder, --video or --animation";
    return {};
}

bool picturesOfFolder(const std::string& folder, std::vector<std::string>& pictures, std::string* error) {
    std::error_code code;
    // The error is optional; when given, it tells a missing path apart from one that is not a
    // folder.
    if (!fs::is_directory(folder, code)) {
        if (error)
            *error = fs::exists(folder, code) ? folder + " is not a folder" : "the folder " + folder + " does not exist";
        return false;
    }
    std::vector<std::string> found;
    // The loop stops at the first read error, which is reported after it.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::error_code typeCode;
        // Entries whose type cannot be read are skipped rather than failing the whole folder.
        if (it->is_regular_file(typeCode) && isPictureName(it->path())) found.push_back(it->path().string());
    }
    if (code) {
        if (error) *error = "cannot read the folder " + folder + ": " + code.message();
        return false;
    }
    // The folder's own order is arbitrary; by name is what a person expects to see.
    std::sort(found.begin(), found.end());
    Vortiq::orderByTrailingNumbers(found);
    pictures = std::move(found);
    return true;
}

int runImport(const CommandOptions& options, Console& console, const CommandEnvironment&) {
    std::unique_ptr<CommandReporter> reporter = makeReporter(options, console);
    // The shared settings instance is used, so the assignments and import kinds written here go
    // into it.
    return importAndPublish(options, Settings::instance(), *reporter);
}

}  // namespace rotalux::cli
