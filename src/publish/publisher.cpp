/*
 * Carries one publish from request to finished output. Publication::check refuses bad sizes, root
 * frame counts and targets that would overwrite their own source pictures; prepare then makes the
 * path absolute, creates the folder, takes the staged output (which keeps other runs out of the
 * folder), refuses an existing output unless told to replace it, and only then selects root frames
 * and writes the save settings. start hands the runner one export per output type writing into the
 * staging target, and poll commits the staged output on success and moves the remembered paths to
 * their final place. publish drives prepare, start and the poll loop for an observer, and
 * publishTargets applies the logo and direction choices before publishing each target in turn.
 */
#include "publish/publisher.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "codecs/picture_codecs.h"
#include "core/string_table.h"
#include "publish/flash_builder.h"
#include "publish/html5_builder.h"
#include "publish/logo_overlay.h"
#include "publish/pictures_export.h"
#include "publish/player_source_generator.h"
#include "publish/root_frame_selection.h"

namespace Vortiq {

namespace fs = std::filesystem;

using rotalux::loadString;
using rotalux::Settings;

namespace {

// A terminal line is worth redrawing more often than the dialog's once a second.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// weakly_canonical resolves the existing part of each path, so "/w/./pictures" and "/w/pictures"
// compare equal.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code code;
    return fs::weakly_canonical(a, code) == fs::weakly_canonical(b, code);
}

// Writing pictures over the ones being read would publish a mixture of both.
bool readsFrom(const Animation& animation, const std::vector<fs::path>& written) {
    // Compares each key frame's picture folder with every folder the target writes: a Pictures
    // target "/out" writes "/out/pictures", so a key frame read from "/out/pictures/3.jpg"
    // matches.
    for (const auto& keyFrame : animation.keyFrames()) {
        const fs::path folder = fs::path(keyFrame->currentPicturePath()).parent_path();
        for (const fs::path& place : written)
            if (samePlace(folder, place)) return true;
    }
    return false;
}

// Flash as a folder "/w/data" writes "/w/data/small", "/w/data/big" and "/w/data_origin"; GIF and
// the single .swf write no picture folders, so they can never match.
std::vector<fs::path> picturesWritten(const PublishTarget& target) {
    const fs::path path(target.path);
    if (target.type == SaveType::pictures) return {path / "pictures"};
    if (target.type == SaveType::html5) {
        const fs::path files = path.parent_path() / html5FilesFolderName(path.filename().string());
        return {files / "small", files / "big"};
    }
    if (target.type == SaveType::flash && !target.singleSwf)
        return {path / "small", path / "big", path.parent_path() / (path.filename().string() + "_origin")};
    return {};
}

// Deleted snapshots do not count.
bool hasSnapshots(const Animation& animation) {
    for (const auto& snapshot : animation.snapshots())
        if (!snapshot->deleted) return true;
    return false;
}

PublishError error(PublishProblem problem, std::string message, std::string subject = {}, int32_t limit = 0) {
    return {problem, std::move(message), std::move(subject), limit};
}

// Why the logo at address cannot be used, or "".
std::string logoProblem(Settings& settings, const std::string& address) {
    // The overlay's own load decides; the picture is decoded again only to get the codec's message
    // for a local file.
    LogoOverlay overlay(settings);
    if (overlay.LoadLogo(address)) return {};
    if (isRemoteLogoAddress(address)) return "the logo " + address + " could not be downloaded";
    rotalux::RgbImage picture;
    const rotalux::codecs::LoadResult loaded = rotalux::codecs::loadPicture(address, picture);
    return "the logo picture " + address + " cannot be read" + (loaded.message.empty() ? "" : ": " + loaded.message);
}

int64_t fileSize(const std::string& path) {
    std::error_code code;
    const auto size = fs::file_size(path, code);
    // -1 on any error, the same value report uses for "not measured".
    return code ? -1 : static_cast<int64_t>(size);
}

}  // namespace

Publication::Publication(Settings& settings, Animation& animation, PublishTarget target, SaveSettingsValues values)
    : settings_(settings), animation_(animation), target_(std::move(target)), values_(std::move(values)) {}

// Checks run cheapest first: size, then the root, then the root frame count, and the output
// folders last since they touch the filesystem.
std::optional<PublishError> Publication::check() const {
    if (values_.width <= 0) return error(PublishProblem::width, oneLine(loadString(242)));
    if (values_.height <= 0) return error(PublishProblem::height, oneLine(loadString(243)));
    const Sequence* root = animation_.root();
    if (root == nullptr) return error(PublishProblem::noPictures, "there are no pictures to publish");
    const int32_t candidates = static_cast<int32_t>(root->outputKeyFrames().size());
    // With no root key frame left, only snapshots can be published, and only by an output type
    // that saves them alone.
    if (candidates == 0) {
        if (!hasSnapshots(animation_)) return error(PublishProblem::noPictures, "there are no pictures to publish");
        if (!savesSnapshotsAlone(values_.type))
            return error(PublishProblem::noPictures, oneLine(snapshotsAloneRefusal()));
    }
    // The count check is skipped when there are no candidates, since only snapshots go out then;
    // tooMany carries the candidate count both in the text and in limit.
    switch (candidates == 0 ? RootCountProblem::none
                            : checkRootCount(*root, values_.rootFrames, {values_.type, settings_.inputType()})) {
        case RootCountProblem::none: break;
        case RootCountProblem::tooFew: return error(PublishProblem::tooFewRootFrames, oneLine(loadString(239)));
        case RootCountProblem::tooMany:
            return error(PublishProblem::tooManyRootFrames, oneLine(loadString(240, candidates)), {}, candidates);
        case RootCountProblem::noDirection: return error(PublishProblem::noDirection, oneLine(loadString(241)));
    }
    if (readsFrom(animation_, picturesWritten(target_)))
        return error(PublishProblem::readsOwnPictures,
                     "cannot publish into " + target_.path + ": the animation's pictures are read from there",
                     target_.path);
    return std::nullopt;
}

std::string Publication::existingOutput() const {
    // Any part of the current layout found there is reported first.
    if (std::string part = existingOutputPart({target_.type, target_.singleSwf, target_.path}); !part.empty())
        return part;
    std::error_code code;
    if (target_.type != SaveType::pictures) return {};
    // Pictures written straight into the folder by older versions.
    const fs::path folder(target_.path);
    if (fs::exists(folder / "animationData.xml", code)) return (folder / "animationData.xml").string();
    // For rootFrames 3 this looks for 0.jpg to 2.jpg both in the folder and in its pictures
    // subfolder, and reports the first found.
    for (int32_t i = 0; i < values_.rootFrames; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        for (const fs::path& path : {folder / name, folder / "pictures" / name})
            if (fs::exists(path, code)) return path.string();
    }
    return {};
}

std::optional<PublishError> Publication::prepare(bool replaceExisting) {
    if (auto refused = check()) return refused;
    // Made absolute before targetProblem and the folder checks, so they and the staged output all
    // see one path.
    target_.path = absolutePath(target_.path);
    const OutputPlace place{target_.type, target_.singleSwf, target_.path};
    if (std::string problem = targetProblem(place); !problem.empty())
        return error(PublishProblem::badTarget, "cannot publish to " + target_.path + ": " + problem, target_.path);
    std::string folder = fs::path(target_.path).parent_path().string();
    if (!Settings::ensureDirectory(folder))
        return error(PublishProblem::folderNotCreated, oneLine(loadString(245)) + " (" + folder + ")", folder);
    // From here to the end of the save no other run writes into the folder, so the checks
    // below stay true (and two runs' write probes cannot take each other's file).
    std::string message;
    // begin may block while another run holds the folder; the callback lets a front end say so in
    // the meantime.
    staged_ = StagedOutput::begin(
        place, [&] { if (waitNotice_) waitNotice_(folder); }, &message);
    if (!staged_)
        return error(PublishProblem::folderNotWritable, oneLine(loadString(246, folder)) + " (" + message + ")", folder);
    // Each refusal from here on resets staged_, which gives up the staging folder and unlocks the
    // folder.
    if (!probeWritable(folder)) {
        staged_.reset();
        return error(PublishProblem::folderNotWritable, oneLine(loadString(246, folder)), folder);
    }
    // Kept so failure can put the real folder back in messages that name the staging one.
    stagingFolder_ = staged_->stagingFolder();
    const std::string existing = existingOutput();
    if (!existing.empty() && !replaceExisting) {
        staged_.reset();
        return error(PublishProblem::outputExists, oneLine(loadString(249)), existing);
    }
    // The root frames are selected and the settings written only after every refusal, so a refused
    // publish leaves both as they were.
    selectRootFrames(*animation_.root(), values_.rootFrames);
    if (!writeSaveSettings(settings_, values_) ||
        (target_.type == SaveType::flash && !settings_.setBool("Flash", "SingleSwf", target_.singleSwf))) {
        staged_.reset();
        return error(PublishProblem::settingsNotWritten, "cannot write the save settings to " + settings_.iniPath());
    }
    return std::nullopt;
}

bool Publication::start() {
    // False when a run was already started or prepare has not succeeded (no staged output).
    if (runner_ || !staged_) return false;
    SaveRun run;
    // Builders write into the staged target, not the final path; commit puts the result in place.
    run.request = {staged_->buildTarget(), target_.type, target_.singleSwf};
    run.exportError = &exportError_;
    // The exports capture this publication's settings and error string by reference, so the
    // publication must outlive the run; each export writes its failure text into exportError_.
    Settings& settings = settings_;
    std::string& exportError = exportError_;
    run.exports.pictures = [&settings, &exportError](const SaveRequest& request, Animation& animation) {
        return exportPictures(settings, animation, request.outputPath, &exportError);
    };
    run.exports.html5 = [&settings, &exportError](const SaveRequest& request, Animation& animation) {
        return Html5Builder(settings).build(request.outputPath, animation.sequences(), animation.snapshots(),
                                            &exportError);
    };
    run.exports.gif = gifExport(settings, gif_, logoDownload_);
    run.exports.flashSingleFile = [&settings, &exportError](const SaveRequest& request, Animation& animation) {
        return PlayerSourceGenerator(settings).build(request.outputPath, animation.sequences(), animation.snapshots(),
                                                     &exportError);
    };
    run.exports.flashFolder = [&settings, &exportError](const SaveRequest& request, Animation& animation) {
        return FlashBuilder(settings).build(request.outputPath, animation.sequences(), animation.snapshots(),
                                            &exportError);
    };
    runner_.emplace(settings_, animation_, std::move(run));
    return runner_->start();
}

SaveTick Publication::poll() {
    if (!runner_) return {SaveState::failed, 0};
    SaveTick tick = runner_->poll();
    // A running tick, or any tick once staged_ is gone, is passed on unchanged, so polling after
    // the end never commits twice.
    if (tick.state == SaveState::running || !staged_) return tick;
    if (tick.state == SaveState::succeeded) {
        std::string message;
        // A failed commit turns the run's success into a failure whose text is the commit's
        // message.
        if (!staged_->commit(&message, commitHook_)) {
            exportError_ = message;
            committed_ = false;
            tick = {SaveState::failed, 0};
        } else {
            // The builders name the folder they wrote in; the settings keep the final one.
            for (const auto& [section, key] : {std::pair{"HTML5", "LastSaveDir"}, std::pair{"Flash", "LastFlashDataDir"},
                                               std::pair{"Flash", "PreviewHtmlFullPath"}}) {
                const std::string value = settings_.getString(section, key);
                // finalPath maps a path inside the staging folder to its final place; other values
                // come back unchanged and are not rewritten.
                if (const std::string moved = staged_->finalPath(value); moved != value)
                    settings_.setString(section, key, moved);
            }
        }
    }
    staged_.reset();  // a failed output's staging folder goes, and the folder is unlocked
    return tick;
}

PublishReport Publication::report() const {
    PublishReport report;
    report.type = target_.type;
    report.path = target_.path;
    report.rootFrames = values_.rootFrames;
    if (target_.type == SaveType::gif && runner_) {
        report.rootFrames = gif_.rootFrames;
        // The GIF export's measured size is used when it has one, else the file on disk is
        // measured.
        report.bytes = gif_.bytes >= 0 ? gif_.bytes : fileSize(target_.path);
        report.passes = gif_.passes;
        if (!gif_.logoWarning.empty()) report.warnings.push_back(gif_.logoWarning);
    }
    return report;
}

PublishError Publication::failure() const {
    std::string text = runner_ ? runner_->failureText() : loadString(153);
    // The export's message is appended only when the runner's text does not already contain it.
    if (!committed_ && !exportError_.empty() && text.find(exportError_) == std::string::npos) text += " " + exportError_;
    if (!gif_.error.empty()) text += " " + gif_.error;
    // The builders name the files they wrote beside the target; the user knows the target.
    const std::string folder = fs::path(target_.path).parent_path().string();
    // For example, with staging folder "/w/tmp1" and target "/w/a.gif", "cannot write
    // /w/tmp1/x.jpg" becomes "cannot write /w/x.jpg".
    for (size_t at; !stagingFolder_.empty() && (at = text.find(stagingFolder_)) != std::string::npos;)
        text.replace(at, stagingFolder_.size(), folder);
    return error(PublishProblem::saveFailed, oneLine(text), target_.path);
}

// Runs one prepared publication to its end, polling every 100 ms; a failure at any stage reaches
// the observer once, through onPublishFailed, and returns false.
bool publish(Publication& publication, bool replaceExisting, PublishObserver& observer) {
    publication.setWaitNotice([&observer](const std::string& folder) { observer.onWaitingForFolder(folder); });
    if (auto refused = publication.prepare(replaceExisting)) {
        observer.onPublishFailed(*refused);
        return false;
    }
    const SaveType type = publication.target().type;
    observer.onPublishStarted(publication.report());
    if (!publication.start()) {
        observer.onPublishFailed(error(PublishProblem::saveFailed, "a save is already running"));
        return false;
    }
    int32_t passShown = 0;
    for (;;) {
        const SaveTick tick = publication.poll();
        // A size-limit pass is reported only when its number changes from the last one shown.
        if (const int32_t pass = publication.sizeLimitPass(); pass != passShown) {
            passShown = pass;
            observer.onSizeLimitPass(pass);
        }
        if (tick.state == SaveState::failed) {
            observer.onPublishFailed(publication.failure());
            return false;
        }
        // Progress is reported on every tick, including the final one before onPublished.
        observer.onPublishProgress(type, tick.position);
        if (tick.state == SaveState::succeeded) break;
        std::this_thread::sleep_for(kPollInterval);
    }
    observer.onPublished(publication.report());
    return true;
}

bool publishTargets(const PublishChoices& choices, const std::vector<PublishTarget>& targets,
                    const PublishInput& input, PublishObserver& observer) {
    // Logo settings are written and checked once for all targets, and the root's direction is set
    // on the animation before any target is published.
    Sequence* root = input.animation.root();
    // An animation of snapshots alone goes on: each output says whether it can carry them.
    if (root == nullptr || (root->outputKeyFrames().empty() && !hasSnapshots(input.animation))) {
        observer.onPublishFailed(error(PublishProblem::noPictures, "there are no pictures to publish"));
        return false;
    }
    std::string message;
    if (choices.changesLogo() && !writeLogoSettings(input.settings, choices, &message)) {
        observer.onPublishFailed(error(PublishProblem::logo, message));
        return false;
    }
    // A logo asked for by name must be stamped: one that cannot be fetched or decoded fails
    // the publish instead of leaving the outputs without it.
    if (choices.logo && !choices.logo->empty()) {
        if (std::string problem = logoProblem(input.settings, *choices.logo); !problem.empty()) {
            observer.onPublishFailed(error(PublishProblem::logo, problem, *choices.logo));
            return false;
        }
    }
    // The dialog shows a root sequence without a direction as turning clockwise.
    if (choices.direction) {
        root->triggerType = *choices.direction;
    } else if (root->triggerType != Sequence::kClockwise && root->triggerType != Sequence::kCounterClockwise) {
        // Any value other than the two directions is replaced by clockwise, matching what the
        // dialog shows.
        root->triggerType = Sequence::kClockwise;
    }
    const int32_t candidates = static_cast<int32_t>(root->outputKeyFrames().size());
    // Targets are published in order; the first failure stops the rest, and the outputs already
    // written stay.
    for (PublishTarget target : targets) {
        target.path = absolutePath(target.path);
        Publication publication(input.settings, input.animation, target,
                                proposeSaveSettings(input.settings, target, choices, candidates, input.sourceSize));
        if (!publish(publication, choices.overwrite, observer)) return false;
    }
    return true;
}

PictureSize firstPictureSize(const Animation& animation) {
    rotalux::RgbImage picture;
    const Sequence* root = animation.root();
    // Returns zero by zero when there is no root, no key frame, or the first picture cannot be
    // decoded.
    if (root == nullptr || root->keyFrames.empty() ||
        !rotalux::codecs::loadPicture(root->keyFrames.front()->currentPicturePath(), picture))
        return {};
    return {picture.width, picture.height};
}

std::string absolutePath(const std::string& path) {
    std::error_code code;
    const fs::path absolute = fs::absolute(path, code);
    // On an error the path is returned as given.
    return code ? path : absolute.lexically_normal().string();
}

std::string oneLine(std::string text) {
    // CR LF pairs are replaced first, so "a\r\nb" becomes "a b" rather than "a  b"; lone CR and LF
    // then become spaces.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool probeWritable(const std::string& folder) {
    std::error_code code;
    // Only the first name not already taken is tried: it is written, checked for existence and
    // removed; false when that file did not appear or all 99999 names are taken.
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

}  // namespace Vortiq
