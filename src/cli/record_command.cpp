/*
 * Runs the record and demo commands: the options' setting assignments are written, a source is
 * made, a RecordingSession records from it, camera photos are awaited, command edits are applied,
 * and the pictures are saved to a folder, published to the chosen targets, or both. recordAndSave
 * carries this path for both commands. runDemo differs only in forcing the demo source and holding
 * ScopedSettings with demoSetup around the call. Failures go through a CommandReporter chosen by
 * --json, and each path ends in kExitSuccess or kExitFailure.
 */
#include "cli/record_command.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "cli/edit_options.h"
#include "cli/event_reporters.h"
#include "cli/picture_output.h"
#include "cli/recording_session.h"
#include "cli/scoped_settings.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "core/string_table.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "devices/canon_video_source.h"
#include "devices/nikon_video_source.h"
#include "publish/publisher.h"

namespace rotalux::cli {

namespace {

// Limit for recording by hand from a live source; recordingLimitMs gives a video file by hand no
// limit at all.
constexpr uint32_t kHandLimitMs = 60000;
// String-table ids passed to loadString when awaitPhotos returns 1 or 2 respectively.
constexpr int kDownloadFailedText = 193;
constexpr int kPhotosStillArrivingText = 281;
// Upper bound on the whole wait in awaitPhotos, measured on the steady clock rather than the
// recording clock, so it holds with --fast too.
constexpr auto kPhotoArrivalLimit = std::chrono::seconds(20);
// After a failed recording, a Canon source that has received no new item for this long ends the
// wait early.
constexpr auto kPhotoQuietLimit = std::chrono::seconds(3);

// A short turn that a person watches in seconds: the turntable turns once in 12 s, a key
// frame every half second. The engine decides after period + a tenth + tolerance 2, which
// must come before its time-out at 1.25 periods, hence the tight tolerance. The save keys
// are only restored: the demo's save must not become the user's next proposal.
const std::vector<SettingChange>& demoSetup() {
    // Built once on first use, so the returned reference stays valid for every later call.
    static const std::vector<SettingChange> setup = {
        {"Turn", "Period", "12000"},
        {"Turn", "PeriodMeasured", "0"},
        {"Turn", "PeriodSampleTolerance2", "1000"},
        {"Turn", "AddTurnKeyFrameStatic", "0"},
        {"Turn", "AddTurnKeyFrameSpanTime", "500"},
        {"System", "MonitorTurntable", "1"},
        {"Save", "FileType", std::nullopt},
        {"Pictures", "ImageWidth", std::nullopt},
        {"Pictures", "ImageHeight", std::nullopt},
        {"Pictures", "RootFrames", std::nullopt},
        {"Pictures", "LastSaveDir", std::nullopt},
    };
    return setup;
}

// Compared case-insensitively, so "pictures.IMAGEWIDTH" matches as well as "Pictures.ImageWidth".
bool isPictureSize(const SettingAssignment& a) {
    auto lower = [](std::string s) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string key = lower(a.key);
    return lower(a.section) == "pictures" && (key == "imagewidth" || key == "imageheight");
}

// With --json the JSON reporter writes to the console streams; otherwise the text reporter also
// gets the terminal.
std::unique_ptr<CommandReporter> makeReporter(const CommandOptions& options, Console& console) {
    if (options.json) return std::make_unique<JsonReporter>(console.out, console.err);
    return std::make_unique<TextReporter>(console.out, console.err, console.terminal);
}

// The camera, the step and the reason after the designed message, when a camera failed.
std::string cameraFailure(Vortiq::VideoSource& source) {
    // Only the Canon and Nikon sources carry a failure detail; any other source gives an empty
    // string, which withCameraDetail leaves out.
    if (auto* canon = dynamic_cast<Vortiq::CanonVideoSource*>(&source)) return canon->lastFailure();
    if (auto* nikon = dynamic_cast<Vortiq::NikonVideoSource*>(&source)) return nikon->lastFailure();
    return {};
}

std::string withCameraDetail(const std::string& failure, Vortiq::VideoSource& source) {
    const std::string detail = cameraFailure(source);
    // For example, "autofocus failed" with detail "X" becomes "autofocus failed (X)".
    return detail.empty() ? failure : failure + " (" + detail + ")";
}

// Brings every photo a camera took for the key frames to disk; the result of
// completePictures(). Photos still on their way are waited for, but not without end: at most
// kPhotoArrivalLimit, and after a failed recording only while photos keep arriving, as the
// camera may be gone.
int awaitPhotos(Vortiq::VideoSource& source, bool recordingFailed) {
    // Only a Canon source counts received items; for any other source arrived stays 0 and the
    // quiet limit never applies.
    auto* canon = dynamic_cast<Vortiq::CanonVideoSource*>(&source);
    const auto start = std::chrono::steady_clock::now();
    auto lastArrival = start;
    size_t arrived = canon ? canon->receivedItemCount() : 0;
    // Read here as 0 when done and 2 while photos are on their way; recordAndSave treats 1 as a
    // failed download.
    int result = source.completePictures();
    while (result == 2) {
        const auto now = std::chrono::steady_clock::now();
        if (canon && canon->receivedItemCount() != arrived) {
            arrived = canon->receivedItemCount();
            lastArrival = now;
        }
        // On this break result is still 2, which callers report as photos still arriving.
        if (now - start >= kPhotoArrivalLimit) break;
        // Without a failure, a quiet camera is waited on until the overall limit.
        if (recordingFailed && canon && now - lastArrival >= kPhotoQuietLimit) break;
        // Polled every 100 ms. For example, in a failed recording where the last photo arrives at
        // 1 s, the wait ends at about 4 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        result = source.completePictures();
    }
    return result;
}

// After photo recording that did not end with every photo on disk: the photos that did
// arrive go into their key-frame files, and the user learns where they are and which key
// frames have none, so nothing the camera delivered is left behind unseen.
void keepArrivedPhotos(Vortiq::VideoSource& source, RecordingSession& session, int photos, CommandReporter& reporter) {
    const Vortiq::Sequence* sequence = session.recordedSequence();
    // Only photo recording (key-frame mode 1) with at least one key frame has files to report;
    // front() below relies on the non-empty check.
    if (source.keyFrameMode() != 1 || sequence == nullptr || sequence->keyFrames.empty()) return;
    auto* canon = dynamic_cast<Vortiq::CanonVideoSource*>(&source);
    std::string why;
    // When photos were still arriving, a Canon source first downloads what did arrive; its failure
    // text is taken only if that download returns nonzero.
    if (photos == 2 && canon && canon->downloadArrivedPictures() != 0) why = canon->lastFailure();
    if (photos == 1) why = cameraFailure(source);
    std::vector<std::string> missing;
    std::error_code error;
    // With the error_code overload, a path that cannot be checked counts as missing instead of
    // throwing.
    for (const Vortiq::KeyFrame* keyFrame : sequence->keyFrames)
        if (!std::filesystem::is_regular_file(keyFrame->picturePath, error))
            missing.push_back(std::filesystem::path(keyFrame->picturePath).filename().string());
    const size_t total = sequence->keyFrames.size();
    // Every photo is reported as lying in the first key frame's folder.
    const std::string folder = std::filesystem::path(sequence->keyFrames.front()->picturePath).parent_path().string();
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i) list += (i == 0 ? "" : ", ") + missing[i];
    std::string text;
    // For example, 24 key frames with 3 missing give "the photos of 21 of 24 key frames are in
    // <folder>; no photo for a, b, c".
    if (missing.empty())
        text = "the photos of all " + std::to_string(total) + " key frames are in " + folder;
    else if (missing.size() == total)
        text = "no photo for any of the " + std::to_string(total) + " key frames (" + list + ")";
    else
        text = "the photos of " + std::to_string(total - missing.size()) + " of " + std::to_string(total) +
               " key frames are in " + folder + "; no photo for " + list;
    // The count comes from receivedItemCount(); other sources add nothing here.
    if (const size_t onCard = canon ? canon->receivedItemCount() : 0; onCard > 0)
        text += "; " + std::to_string(onCard) + " photo" + (onCard == 1 ? " stays" : "s stay") + " on the camera's card";
    if (!why.empty()) text += " (" + why + ")";
    // Reported as an error even when every photo is on disk, because the command as a whole has
    // failed.
    reporter.onError(text);
}

// Records from the options' source and saves the pictures; the exit status.
int recordAndSave(const CommandOptions& options, Settings& settings, CommandReporter& reporter,
                  const CommandEnvironment& environment, std::string* savedFolder) {
    // Written first so the source, the session and recordingLimitMs all read them; the first one
    // that cannot be written stops the command before anything is recorded.
    for (const SettingAssignment& a : options.settings) {
        if (!settings.setString(a.section, a.key, a.value)) {
            reporter.onError("cannot write " + a.section + "." + a.key + " to " + settings.iniPath());
            return kExitFailure;
        }
    }
    // --fast swaps in a manual clock, so the session runs on simulated time; the clock lives in
    // this scope, which outlasts the source and session built on it.
    rotalux::ManualClock simulated;
    Clock& clock = options.fast ? static_cast<Clock&>(simulated) : RealClock::shared();
    MadeSource made = environment.makeSource(options.source, {settings, clock, options.byHand});
    if (!made.source) {
        reporter.onError(made.error);
        return kExitFailure;
    }
    // limitMs is nullopt by hand from a video file, which leaves the recording without a time
    // limit.
    RecordingPlan plan{options.byHand, recordingLimitMs(options, settings)};
    RecordingSession session(settings, clock, reporter);
    RecordingResult result = session.record(*made.source, plan);
    if (!result.succeeded) {
        reporter.onError(withCameraDetail(result.failure, *made.source));
        // The wait runs in the mode that gives up once the camera goes quiet, and then whatever
        // arrived is reported.
        keepArrivedPhotos(*made.source, session, awaitPhotos(*made.source, true), reporter);
        return kExitFailure;
    }
    // photos is 1 after a failed download and 2 when the wait ran out.
    if (const int photos = awaitPhotos(*made.source, false); photos != 0) {
        reporter.onError(withCameraDetail(loadString(photos == 1 ? kDownloadFailedText : kPhotosStillArrivingText), *made.source));
        keepArrivedPhotos(*made.source, session, photos, reporter);
        return kExitFailure;
    }
    // Photos are the key-frame pictures: the pictures are saved at their size.
    if (const auto [w, h] = made.source->frameSize(); made.source->keyFrameMode() == 1 && w > 0 && h > 0) {
        result.frameWidth = w;
        result.frameHeight = h;
    }
    // Edits run on the recorded animation before any save, and a size they set overrides both
    // sizes above.
    if (!applyCommandEdits(options, session.animation(), settings, reporter)) return kExitFailure;
    if (const std::optional<PictureSize> edited = editedPictureSize(options, session.animation())) {
        result.frameWidth = edited->width;
        result.frameHeight = edited->height;
    }
    const bool publishes = !options.publish.targets.empty();
    // A folder save happens when there is nothing to publish, or when an output folder is given
    // alongside targets; publishing alone skips it.
    if (!publishes || !options.outputFolder.empty()) {
        std::string error;
        PictureSave save;
        // Without an output folder a new one is made from the settings; an empty result makes
        // count -1 and reaches the failure below with the error text.
        save.folder = options.outputFolder.empty() ? newOutputFolder(settings, &error) : options.outputFolder;
        save.frameWidth = result.frameWidth;
        save.frameHeight = result.frameHeight;
        // A picture size given as a setting assignment keeps the stored size instead of the
        // recorded frame size.
        save.keepStoredSize = std::any_of(options.settings.begin(), options.settings.end(), isPictureSize);
        save.overwrite = options.publish.overwrite;
        const int64_t count = save.folder.empty() ? -1 : savePictures(settings, session.animation(), save, &error);
        if (count < 0) {
            reporter.onError("the pictures could not be saved: " + error);
            return kExitFailure;
        }
        reporter.onPicturesSaved(save.folder, static_cast<size_t>(count));
        // runDemo passes a pointer to learn the folder for its closing message; runRecord passes
        // null.
        if (savedFolder) *savedFolder = save.folder;
    }
    if (publishes) {
        // The frame size chosen above, after edits, is the source size.
        const Vortiq::PublishInput input{settings, session.animation(), {result.frameWidth, result.frameHeight}};
        // A true result is success.
        return Vortiq::publishTargets(options.publish, options.publish.targets, input, reporter) ? kExitSuccess
                                                                                                 : kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

std::optional<uint32_t> recordingLimitMs(const CommandOptions& options, const Settings& settings) {
    // Rounded to the nearest millisecond; for example, 2.5 s gives 2500 ms.
    if (options.seconds) return static_cast<uint32_t>(std::llround(*options.seconds * 1000));
    if (options.byHand) {
        // nullopt means no limit: the recording ends with the video.
        if (options.source.kind == SourceKind::videoFile) return std::nullopt;
        return kHandLimitMs;
    }
    const int period = rotalux::setting::turnPeriod.read(settings);
    // For example, a stored period of 12000 ms gives 18000 ms, which is later than the engine's
    // time-out at 15000 ms.
    return static_cast<uint32_t>(std::llround(period * 1.5));
}

int runRecord(const CommandOptions& options, Console& console, const CommandEnvironment& environment) {
    std::unique_ptr<CommandReporter> reporter = makeReporter(options, console);
    return recordAndSave(options, Settings::instance(), *reporter, environment, nullptr);
}

int runDemo(const CommandOptions& options, Console& console, const CommandEnvironment& environment) {
    Settings& settings = Settings::instance();
    // A copy, so the caller's options stay untouched; byHand is forced off so the demo records a
    // turn.
    CommandOptions demo = options;
    demo.source.kind = SourceKind::demo;
    demo.byHand = false;
    std::unique_ptr<CommandReporter> reporter = makeReporter(demo, console);
    // Kept alive across recordAndSave, so the demo's values are in force while it records and
    // saves.
    ScopedSettings setup(settings, demoSetup());
    if (!setup.applied()) {
        reporter->onError("cannot write the demo's settings to " + settings.iniPath());
        return kExitFailure;
    }
    console.out << "The demo turntable turns a lidded mug once in about 12 s"
                << (options.fast ? " (simulated, at full speed)." : "; this takes about 15 s.") << '\n';
    std::string folder;
    const int status = recordAndSave(demo, settings, *reporter, environment, &folder);
    if (status == kExitSuccess)
        console.out << "Open " << folder << "/pictures to see the pictures; " << folder
                    << "/animationData.xml describes the animation.\n";
    return status;
}

}  // namespace rotalux::cli
