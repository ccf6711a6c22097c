/*
 * Publishes an animation to one or more targets the way the save settings dialog's OK and save
 * would. publishTargets checks there is something to publish, writes the logo settings and settles
 * the root's turning direction. It then runs publishOne for each target in order and stops at the
 * first failure. publishOne proposes save settings, refuses values and targets as the dialog
 * would, selects the root frames and writes the settings. It then runs the save with one export
 * callback per output type, forwarding progress and GIF size-limit passes to the reporter.
 */
#include "cli/publisher.h"

#include <filesystem>
#include <fstream>

#include "cli/commands.h"
#include "cli/gif_output.h"
#include "cli/save_runner.h"
#include "cli/save_settings_choice.h"
#include "core/string_table.h"
#include "publish/flash_builder.h"
#include "publish/html5_builder.h"
#include "publish/player_source_generator.h"
#include "publish/pictures_export.h"
#include "publish/root_frame_selection.h"

namespace rotalux::cli {

namespace fs = std::filesystem;

using Vortiq::SaveType;

namespace {

bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code code;
    // Both paths are resolved as far as they exist, so a relative and an absolute form of the same
    // folder compare equal.
    return fs::weakly_canonical(a, code) == fs::weakly_canonical(b, code);
}

// Writing pictures over the ones being read would publish a mixture of both.
bool readsFrom(const Vortiq::Animation& animation, const std::vector<fs::path>& written) {
    // Any key frame whose picture lies in a folder the output writes makes the target refused.
    for (const auto& keyFrame : animation.keyFrames()) {
        const fs::path folder = fs::path(keyFrame->currentPicturePath()).parent_path();
        for (const fs::path& place : written)
            if (samePlace(folder, place)) return true;
    }
    return false;
}

// What the output would overwrite, or "" when nothing.
std::string existingOutput(const PublishTarget& target, int32_t rootFrames) {
    std::error_code code;
    // Outputs other than Pictures are a single path. A Pictures folder counts as taken by its data
    // file or by any of the first rootFrames numbered pictures: for example, 3 checks 0.jpg to
    // 2.jpg, both in the folder and in pictures/.
    if (target.type != SaveType::pictures) return fs::exists(target.path, code) ? target.path : std::string();
    const fs::path folder(target.path);
    if (fs::exists(folder / "animationData.xml", code)) return (folder / "animationData.xml").string();
    for (int32_t i = 0; i < rootFrames; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        for (const fs::path& path : {folder / name, folder / "pictures" / name})
            if (fs::exists(path, code)) return path.string();
    }
    return {};
}

std::vector<fs::path> picturesWritten(const PublishTarget& target) {
    const fs::path path(target.path);
    // The folders each type writes pictures into; a GIF or a single-file Flash output writes none,
    // so neither is ever refused for reading.
    if (target.type == SaveType::pictures) return {path / "pictures"};
    if (target.type == SaveType::html5) {
        const fs::path files = path.parent_path() / Vortiq::html5FilesFolderName(path.filename().string());
        return {files / "small", files / "big"};
    }
    if (target.type == SaveType::flash && !target.singleSwf)
        return {path / "small", path / "big", path.parent_path() / (path.filename().string() + "_origin")};
    return {};
}

// The checks of the dialog's OK for the target, with the questions answered by
// --overwrite; the target's folder exists afterwards. "" when the target may be written.
std::string prepareTarget(const PublishTarget& target, int32_t rootFrames, bool overwrite,
                          const Vortiq::Animation& animation) {
    // The read-from check and the overwrite question come before any folder is created or any file
    // is removed.
    if (readsFrom(animation, picturesWritten(target)))
        return "cannot publish into " + target.path + ": the animation's pictures are read from there";
    const std::string existing = existingOutput(target, rootFrames);
    if (!existing.empty() && !overwrite)
        return oneLine(loadString(249)) + " (" + existing + " exists; add --overwrite to replace it)";
    // Pictures and folder-form Flash outputs are folders themselves; the other outputs live in
    // their parent folder, or "." for a bare name.
    const bool folderTarget = target.type == SaveType::pictures || (target.type == SaveType::flash && !target.singleSwf);
    std::string folder = folderTarget ? target.path : fs::path(target.path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (!Settings::ensureDirectory(folder)) return oneLine(loadString(245)) + " (" + folder + ")";
    if (!probeWritable(folder)) return oneLine(loadString(246, folder));
    std::error_code code;
    // An existing single-file output is removed up front, and only once overwriting has been
    // allowed above.
    if (!folderTarget && !existing.empty() && !fs::remove(target.path, code))
        return oneLine(loadString(248, target.path));
    return {};
}

// The dialog's refusals of OK for these values, or "".
std::string refusal(const SaveSettingsValues& values, const Vortiq::Sequence& root, int inputType) {
    // Width first, then height, then the root frame count, so the first failing check gives the
    // only message.
    if (values.width <= 0) return oneLine(loadString(242));
    if (values.height <= 0) return oneLine(loadString(243));
    const int32_t candidates = static_cast<int32_t>(root.outputKeyFrames().size());
    switch (Vortiq::checkRootCount(root, values.rootFrames, {values.type, inputType})) {
        case Vortiq::RootCountProblem::none: return {};
        case Vortiq::RootCountProblem::tooFew: return oneLine(loadString(239));
        case Vortiq::RootCountProblem::tooMany:
            // The limit is the number of output key frames; for example, 24 gives "--frames at
            // most 24".
            return oneLine(loadString(240, candidates)) + " (--frames at most " + std::to_string(candidates) + ")";
        case Vortiq::RootCountProblem::noDirection: return oneLine(loadString(241)) + " (--direction cw or ccw)";
    }
    return {};
}

int64_t fileSize(const std::string& path) {
    std::error_code code;
    const auto size = fs::file_size(path, code);
    return code ? -1 : static_cast<int64_t>(size);
}

int publishOne(const PublishChoices& choices, const PublishTarget& target, const PublishInput& input,
               CommandReporter& reporter) {
    Vortiq::Sequence& root = *input.animation.root();
    const int32_t candidates = static_cast<int32_t>(root.outputKeyFrames().size());
    // The proposal starts from the candidate count and the imported picture size.
    const SaveSettingsValues values =
        proposeSaveSettings(input.settings, target, choices, candidates, input.sourceSize);
    std::string error = refusal(values, root, input.settings.inputType());
    if (error.empty()) error = prepareTarget(target, values.rootFrames, choices.overwrite, input.animation);
    if (!error.empty()) {
        reporter.onError(error);
        return kExitFailure;
    }
    // Frames are selected only after every check has passed, so a refused target leaves the
    // selection untouched.
    Vortiq::selectRootFrames(root, values.rootFrames);
    if (!writeSaveSettings(input.settings, values) ||
        (target.type == SaveType::flash && !input.settings.setBool("Flash", "SingleSwf", target.singleSwf))) {
        reporter.onError("cannot write the save settings to " + input.settings.iniPath());
        return kExitFailure;
    }
    PublishReport report{target.type, target.path, values.rootFrames};
    reporter.onPublishStarted(report);

    std::string exportError;
    GifOutcome gif;
    SaveRun run;
    run.request = {target.path, target.type, target.singleSwf};
    run.exportError = &exportError;
    Settings& settings = input.settings;
    // run.exports holds one callback per output type; every callback reports its failure into
    // exportError.
    run.exports.pictures = [&](const Vortiq::SaveRequest& request, Vortiq::Animation& animation) {
        return Vortiq::exportPictures(settings, animation, request.outputPath, &exportError);
    };
    run.exports.html5 = [&](const Vortiq::SaveRequest& request, Vortiq::Animation& animation) {
        return Vortiq::Html5Builder(settings).build(request.outputPath, animation.sequences(), animation.snapshots(),
                                                    &exportError);
    };
    run.exports.gif = gifExport(settings, gif);
    run.exports.flashSingleFile = [&](const Vortiq::SaveRequest& request, Vortiq::Animation& animation) {
        return Vortiq::PlayerSourceGenerator(settings).build(request.outputPath, animation.sequences(),
                                                             animation.snapshots(), &exportError);
    };
    run.exports.flashFolder = [&](const Vortiq::SaveRequest& request, Vortiq::Animation& animation) {
        return Vortiq::FlashBuilder(settings).build(request.outputPath, animation.sequences(), animation.snapshots(),
                                                    &exportError);
    };
    int32_t passShown = 0;
    // A pass is reported only when it has changed since the last progress call, and before that
    // call's percentage.
    const SaveRunResult result = runSave(settings, input.animation, run, [&](int32_t percent) {
        if (const int32_t pass = gif.lastPass.load(std::memory_order_acquire); pass != passShown) {
            passShown = pass;
            reporter.onSizeLimitPass(pass);
        }
        reporter.onPublishProgress(target.type, percent);
    });
    if (!result.ok) {
        // The GIF outcome's own error is appended to the save's error.
        reporter.onError(oneLine(result.error + (gif.error.empty() ? "" : " " + gif.error)));
        return kExitFailure;
    }
    if (target.type == SaveType::gif) {
        report.rootFrames = gif.rootFrames;
        // A negative byte count from the GIF save falls back to the written file's size, which is
        // itself -1 when unreadable.
        report.bytes = gif.bytes >= 0 ? gif.bytes : fileSize(target.path);
        report.passes = gif.passes;
    }
    reporter.onPublished(report);
    return kExitSuccess;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    std::error_code code;
    const fs::path absolute = fs::absolute(path, code);
    // When the path cannot be made absolute, it is returned unchanged.
    return code ? path : absolute.lexically_normal().string();
}

std::string oneLine(std::string text) {
    // CRLF pairs are joined first so they become one space, not two: "a\r\nb" gives "a b".
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool probeWritable(const std::string& folder) {
    std::error_code code;
    // Picks the first probe name not already present, writes the file, and takes its existence
    // afterwards as the answer; the probe is then removed.
    for (int k = 1; k < 100000; ++k) {
        const fs::path probe = fs::path(folder) / ("akljaikh_temp_file_" + std::to_string(k));
        if (fs::exists(probe, code)) continue;
        {
            std::ofstream file(probe);
            file << "hello\n";
        }
        const bool exists = fs::exists(probe, code);
        if (exists) fs::remove(probe, code);
        return exists;
    }
    return false;
}

int publishTargets(const PublishChoices& choices, const std::vector<PublishTarget>& targets, const PublishInput& input,
                   CommandReporter& reporter) {
    Vortiq::Sequence* root = input.animation.root();
    if (root == nullptr || root->outputKeyFrames().empty()) {
        reporter.onError("there are no pictures to publish");
        return kExitFailure;
    }
    std::string error;
    if (choices.changesLogo() && !writeLogoSettings(input.settings, choices, &error)) {
        reporter.onError(error);
        return kExitFailure;
    }
    // The dialog shows a root sequence without a direction as turning clockwise.
    if (choices.direction) {
        root->triggerType = *choices.direction;
    } else if (root->triggerType != Vortiq::Sequence::kClockwise &&
               root->triggerType != Vortiq::Sequence::kCounterClockwise) {
        root->triggerType = Vortiq::Sequence::kClockwise;
    }
    for (PublishTarget target : targets) {
        // Each target is copied and made absolute; targets published before a failure stay
        // written.
        target.path = absolutePath(target.path);
        if (const int status = publishOne(choices, target, input, reporter); status != kExitSuccess) return status;
    }
    return kExitSuccess;
}

}  // namespace rotalux::cli
