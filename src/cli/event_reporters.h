#pragma once
// How a recording is shown: JSON lines for scripts, or a progress line and a readable
// summary for people. Both also report the recorder's own outcomes (saved pictures, errors).

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "cli/publish_events.h"
#include "cli/recording_events.h"
#include "edit/edit_plan.h"

namespace rotalux::cli {

class CommandReporter : public RecordingObserver, public PublishObserver {
public:
    virtual void onPicturesSaved(const std::string& folder, size_t count) = 0;
    // A failure that ends the command; the message is also meant for a person.
    virtual void onError(const std::string& message) = 0;
    // Something left out or changed that the command goes on without; the message is for a person.
    virtual void onWarning(const std::string& message) = 0;
    // One picture edit step done on every key frame.
    virtual void onEdited(const Vortiq::EditStepReport& report) = 0;
    // A publish that stopped: its message with what to give on the command line instead.
    void onPublishFailed(const Vortiq::PublishError& error) final;
};

// The JSON line of an event, e.g. {"event":"keyframe_added","t_ms":330,"index":0,"elapsed_ms":0}.
std::string eventJson(const RecordingEvent& event);

class JsonReporter final : public CommandReporter {
public:
    // Errors also go to err as text, for a person watching a script run.
    JsonReporter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void onEvent(const RecordingEvent& event) override;
    void onPicturesSaved(const std::string& folder, size_t count) override;
    void onError(const std::string& message) override;
    void onWarning(const std::string& message) override;
    void onEdited(const Vortiq::EditStepReport& report) override;
    void onVideoProgress(int64_t framesRead, int32_t pictures) override;
    void onImported(const ImportSummary& summary) override;
    void onPublishStarted(const PublishReport& report) override;
    void onPublishProgress(Vortiq::SaveType type, int32_t percent) override;
    void onSizeLimitPass(int32_t rootFrames) override;
    void onPublished(const PublishReport& report) override;
    void onWaitingForFolder(const std::string& folder) override;

private:
    void line(const std::string& text);
    int32_t lastPercent_ = -1;
    std::ostream& out_;
    std::ostream& err_;
};

class TextReporter final : public CommandReporter {
public:
    // On a terminal the progress line is redrawn in place; elsewhere each step is a line.
    TextReporter(std::ostream& out, std::ostream& err, bool terminal) : out_(out), err_(err), terminal_(terminal) {}
    void onEvent(const RecordingEvent& event) override;
    void onProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames) override;
    void onPicturesSaved(const std::string& folder, size_t count) override;
    void onError(const std::string& message) override;
    void onWarning(const std::string& message) override;
    void onEdited(const Vortiq::EditStepReport& report) override;
    void onVideoProgress(int64_t framesRead, int32_t pictures) override;
    void onImported(const ImportSummary& summary) override;
    void onPublishStarted(const PublishReport& report) override;
    void onPublishProgress(Vortiq::SaveType type, int32_t percent) override;
    void onSizeLimitPass(int32_t rootFrames) override;
    void onPublished(const PublishReport& report) override;
    void onWaitingForFolder(const std::string& folder) override;

private:
    // On a terminal, text redrawn in place at most every kProgressInterval (always when
    // forced); elsewhere nothing.
    void redraw(std::string text, bool forced);
    void showProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames);
    void say(const std::string& text);
    void endProgressLine();

    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    bool progressShown_ = false;
    RecordingPhase phase_ = RecordingPhase::waitingForTurntable;
    size_t keyFrames_ = 0;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace rotalux::cli
