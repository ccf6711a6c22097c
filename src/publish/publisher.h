#pragma once
// Publishing an animation the way the save dialogs do it, for every front end: the target
// is checked and prepared, the root key frames are selected, the save settings keys are
// written, and the save runs on the save thread while the front end polls its progress.
// The command line runs a whole list of outputs with publishTargets; the desktop drives one
// Publication through its dialogs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/animation.h"
#include "core/settings.h"
#include "publish/gif_output.h"
#include "publish/logo_download.h"
#include "publish/publish_request.h"
#include "publish/save_runner.h"
#include "publish/save_settings_choice.h"
#include "publish/staged_output.h"

namespace Vortiq {

// One output being published. The animation must outlive it; it is not copied or moved
// because the exports running on the save thread refer to it.
class Publication {
public:
    Publication(rotalux::Settings& settings, Animation& animation, PublishTarget target, SaveSettingsValues values);
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    const PublishTarget& target() const { return target_; }
    const SaveSettingsValues& values() const { return values_; }

    // The dialog's refusals of OK for the values, and an output that would overwrite the
    // pictures it reads from.
    std::optional<PublishError> check() const;
    // What the output would overwrite (any file or folder it consists of), or "" when nothing.
    std::string existingOutput() const;
    // After check(): refuses a target that cannot take the output, creates and probes the
    // target's folder and locks it against other runs until the save has ended (waiting for
    // one that holds it), refuses an existing output unless replaceExisting, selects the root
    // key frames and writes the save settings. Nothing of an existing output is removed here:
    // the new output is built beside it and replaces it only when complete.
    std::optional<PublishError> prepare(bool replaceExisting);
    // Told when prepare() has to wait for another run writing into the same folder.
    void setWaitNotice(std::function<void(const std::string& folder)> notice) { waitNotice_ = std::move(notice); }
    // Bounds the download of a logo at a web address (tests shorten the time-out).
    void setLogoDownload(DownloadOptions options) { logoDownload_ = options; }
    // Tests stop a run between the steps of putting the output in place.
    void setCommitHook(StagedOutput::StepHook hook) { commitHook_ = std::move(hook); }

    // Starts the save on the save thread; false when a save is already running.
    bool start();
    // One look at the running save (see SaveRunner::poll).
    SaveTick poll();
    // The root key frames of the GIF size-limit pass now running, 0 before any.
    int32_t sizeLimitPass() const { return gif_.lastPass.load(std::memory_order_acquire); }
    // After a success: what was written.
    PublishReport report() const;
    // After a failure: no root frame count met the GIF's size limit (string-table entry 154).
    bool sizeLimitTooSmall() const { return gif_.limitTooSmall; }
    // After a failure: the message with the export's text.
    PublishError failure() const;

private:
    rotalux::Settings& settings_;
    Animation& animation_;
    PublishTarget target_;
    SaveSettingsValues values_;
    std::string exportError_;
    GifOutcome gif_;
    std::unique_ptr<StagedOutput> staged_;
    std::string stagingFolder_;  // named in failures as the target's folder
    bool committed_ = true;  // false when the built output could not be put in place
    std::function<void(const std::string&)> waitNotice_;
    StagedOutput::StepHook commitHook_;
    DownloadOptions logoDownload_;
    std::optional<SaveRunner> runner_;
};

// Checks, prepares and runs one publication to its end on the caller's thread, telling the
// observer as it goes. False after a failure, which the observer has been told.
bool publish(Publication& publication, bool replaceExisting, PublishObserver& observer);

struct PublishInput {
    rotalux::Settings& settings;
    Animation& animation;
    PictureSize sourceSize;  // of the recorded or first imported picture; 0 x 0 when unknown
};

// Publishes to every target in order with the choices applied and stops at the first
// failure. Relative paths are taken from the working folder.
bool publishTargets(const PublishChoices& choices, const std::vector<PublishTarget>& targets,
                    const PublishInput& input, PublishObserver& observer);

// The size of the root sequence's first picture as stored, 0 x 0 when it cannot be read:
// the reference size of an imported animation.
PictureSize firstPictureSize(const Animation& animation);

// The path made absolute (the working folder's meaning at the time of the call), as the
// settings keep folders and the folder helpers expect them.
std::string absolutePath(const std::string& path);

// A string-table text on one line, for a terminal or a log.
std::string oneLine(std::string text);

// The save dialog's write probe: a temporary file is created in the folder, written, found
// and removed again.
bool probeWritable(const std::string& folder);

}  // namespace Vortiq
