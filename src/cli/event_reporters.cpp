/*
 * JsonReporter and TextReporter turn recording, import, edit and publish callbacks into output.
 * JsonReporter writes one JSON object per line and flushes each, echoing errors and warnings as
 * text on the error stream. TextReporter writes sentences for a person and, on a terminal, keeps
 * one progress line that is redrawn in place with carriage returns. progressShown_ records whether
 * that line is open, so say, onError and onWarning end it with a newline first; unforced redraws
 * are limited to one per 200 ms of steady clock. Shared helpers format times, publish type names
 * and publish-failure hints.
 */
#include "cli/event_reporters.h"

#include <algorithm>
#include <cstdio>

#include "cli/json_writer.h"

namespace rotalux::cli {

namespace {

// A terminal is redrawn at most this often, so a simulated clock does not flood it.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// Milliseconds as seconds with one decimal, e.g. 12345 gives "12.3 s".
std::string seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// Two decimals for the turn period, e.g. 1500 gives "1.50 s".
std::string periodText(int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

// Branches, snapshots and source appear only when present, e.g. 36 pictures, 2 branches and no
// source give "Imported 36 pictures, 2 branches.".
std::string importText(const ImportSummary& summary) {
    std::string text = "Imported " + std::to_string(summary.keyFrames) + " pictures";
    if (summary.branches > 0) text += ", " + std::to_string(summary.branches) + " branches";
    if (summary.snapshots > 0) text += ", " + std::to_string(summary.snapshots) + " snapshots";
    if (!summary.source.empty()) text += " from " + summary.source;
    return text + ".";
}

}  // namespace

// A value outside the four named types gives an empty name.
std::string_view publishTypeName(Vortiq::SaveType type) {
    switch (type) {
        case Vortiq::SaveType::flash: return "flash";
        case Vortiq::SaveType::gif: return "gif";
        case Vortiq::SaveType::pictures: return "pictures";
        case Vortiq::SaveType::html5: return "html5";
    }
    return {};
}

// Adds a hint naming the option that deals with each known problem, e.g. tooManyRootFrames with
// limit 72 ends in "(--frames at most 72)"; other problems keep their message unchanged.
void CommandReporter::onPublishFailed(const Vortiq::PublishError& error) {
    using Vortiq::PublishProblem;
    switch (error.problem) {
        case PublishProblem::tooManyRootFrames:
            onError(error.message + " (--frames at most " + std::to_string(error.limit) + ")");
            return;
        case PublishProblem::noDirection: onError(error.message + " (--direction cw or ccw)"); return;
        case PublishProblem::outputExists:
            onError(error.message + " (" + error.subject + " exists; add --overwrite to replace it)");
            return;
        default: onError(error.message); return;
    }
}

std::string eventJson(const RecordingEvent& event) {
    JsonObject json;
    // Every event starts with "event" and "t_ms"; the lambda returns the same object so each case
    // can chain its own fields onto it.
    const auto withTime = [&](const char* name) -> JsonObject& {
        return json.add("event", name).add("t_ms", static_cast<int64_t>(event.tMs));
    };
    switch (event.kind) {
        case EventKind::sourceAttached:
            withTime("source_attached").add("width", event.width).add("height", event.height);
            break;
        case EventKind::sequenceCreated: withTime("sequence_created").add("index", event.index); break;
        case EventKind::recordingStarted: withTime("recording_started"); break;
        case EventKind::keyFrameAdded:
            withTime("keyframe_added").add("index", event.index).add("elapsed_ms", event.elapsedMs);
            break;
        case EventKind::turnFinished:
            withTime("turn_finished")
                .add("measured", !event.timedOut)
                .add("timed_out", event.timedOut)
                .add("period_ms", event.periodMs)
                .add("keyframes", static_cast<uint64_t>(event.keyFrames))
                .add("kept", static_cast<uint64_t>(event.kept));
            break;
        case EventKind::sourceFailed:
            withTime("source_failed").add("error", event.error).add("code", event.errorCode);
            break;
        case EventKind::sourceEnded: withTime("source_ended"); break;
        case EventKind::timeLimit: withTime("time_limit"); break;
    }
    return json.text();
}

// Every JsonReporter output goes through here, so each object is exactly one flushed line.
void JsonReporter::line(const std::string& text) {
    out_ << text << '\n';
    out_.flush();  // a script reading the pipe sees each event as it happens
}

void JsonReporter::onEvent(const RecordingEvent& event) { line(eventJson(event)); }

void JsonReporter::onPicturesSaved(const std::string& folder, size_t count) {
    line(JsonObject()
             .add("event", "pictures_saved")
             .add("folder", folder)
             .add("count", static_cast<uint64_t>(count))
             .text());
}

// The error is both an event on the JSON stream and plain text on the error stream, so a person
// watching sees it as well.
void JsonReporter::onError(const std::string& message) {
    line(JsonObject().add("event", "error").add("message", message).text());
    err_ << "rotalux-cli: " << message << '\n';
}

void JsonReporter::onWarning(const std::string& message) {
    line(JsonObject().add("event", "warning").add("message", message).text());
    err_ << "rotalux-cli: warning: " << message << '\n';
}

// Ends an open progress line so the next text starts on its own line; does nothing when none is
// shown.
void TextReporter::endProgressLine() {
    if (progressShown_) out_ << '\n';
    progressShown_ = false;
}

void TextReporter::say(const std::string& text) {
    endProgressLine();
    out_ << text << '\n';
    out_.flush();
}

// Forces the redraw, so key-frame updates appear at once; the throttle for periodic ticks is
// applied in onProgress before this is called.
void TextReporter::showProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames) {
    const char* what = phase == RecordingPhase::byHand    ? "recording by hand"
                       : phase == RecordingPhase::turning ? "turning"
                                                          : "waiting for the turntable";
    redraw("  " + seconds(tMs) + "  " + what + "  key frames: " + std::to_string(keyFrames), true);
}

// Nothing is drawn when out is not a terminal; an unforced call within 200 ms of the last drawing
// is dropped.
void TextReporter::redraw(std::string text, bool forced) {
    const auto now = std::chrono::steady_clock::now();
    if (!terminal_ || (!forced && now - lastProgress_ < kProgressInterval)) return;
    // Blanks wipe what a longer earlier line left behind.
    text.resize(std::max<size_t>(text.size(), 64), ' ');
    out_ << '\r' << text;
    out_.flush();
    progressShown_ = true;
    lastProgress_ = now;
}

void TextReporter::onProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames) {
    // The phase is kept even when nothing is drawn, so the next key-frame event starts from the
    // current phase.
    phase_ = phase;
    if (!terminal_ || std::chrono::steady_clock::now() - lastProgress_ < kProgressInterval) return;
    showProgress(tMs, phase, keyFrames);
}

void TextReporter::onEvent(const RecordingEvent& event) {
    switch (event.kind) {
        case EventKind::sourceAttached:
            say("Source: " + std::to_string(event.width) + " x " + std::to_string(event.height));
            break;
        case EventKind::sequenceCreated: break;
        case EventKind::recordingStarted: say("Recording started."); break;
        case EventKind::keyFrameAdded:
            // Indexes start at 0, so index 11 means 12 key frames so far.
            keyFrames_ = static_cast<size_t>(event.index) + 1;
            // The first key frame of a turn is taken as the turntable starts.
            if (phase_ == RecordingPhase::waitingForTurntable) phase_ = RecordingPhase::turning;
            // Without a terminal no line can be redrawn, so each key frame is logged on a line of
            // its own.
            if (terminal_)
                showProgress(event.tMs, phase_, keyFrames_);
            else
                say("  key frame " + std::to_string(event.index) + " at " + seconds(event.tMs));
            break;
        case EventKind::turnFinished:
            if (event.timedOut)
                say("The turn timed out after " + seconds(event.tMs) +
                    ": the starting view was not recognised, so all " + std::to_string(event.keyFrames) +
                    " pictures are kept.");
            else
                say("Turn finished: one turn takes " + periodText(event.periodMs) + "; " +
                    std::to_string(event.keyFrames) + " key frames, " + std::to_string(event.kept) +
                    " within one turn.");
            break;
        case EventKind::sourceFailed: say("The source failed: " + event.error); break;
        case EventKind::sourceEnded: say("The source has ended."); break;
        case EventKind::timeLimit: say("Stopped at the time limit (" + seconds(event.tMs) + ")."); break;
    }
}

void TextReporter::onPicturesSaved(const std::string& folder, size_t count) {
    say(std::to_string(count) + " pictures saved in " + folder);
}

// Flushing out before writing to err keeps earlier output ahead of the message when both streams
// end up in one place.
void TextReporter::onError(const std::string& message) {
    endProgressLine();
    out_.flush();
    err_ << "rotalux-cli: " << message << '\n';
}

void TextReporter::onWarning(const std::string& message) {
    endProgressLine();
    out_.flush();
    err_ << "rotalux-cli: warning: " << message << '\n';
}

}  // namespace rotalux::cli

namespace rotalux::cli {

namespace {

// Bytes and passes are included only when known: negative bytes and zero passes are left out.
JsonObject publishJson(const char* event, const PublishReport& report) {
    JsonObject json;
    json.add("event", event)
        .add("type", publishTypeName(report.type))
        .add("path", report.path)
        .add("root_frames", report.rootFrames);
    if (report.bytes >= 0) json.add("bytes", report.bytes);
    if (report.passes > 0) json.add("passes", report.passes);
    return json;
}

}  // namespace

void JsonReporter::onVideoProgress(int64_t framesRead, int32_t pictures) {
    line(JsonObject().add("event", "video_progress").add("frames_read", framesRead).add("pictures", pictures).text());
}

void JsonReporter::onImported(const ImportSummary& summary) {
    JsonObject json;
    json.add("event", "imported").add("kind", summary.kind);
    if (!summary.source.empty()) json.add("source", summary.source);
    line(json.add("keyframes", static_cast<uint64_t>(summary.keyFrames))
             .add("branches", static_cast<uint64_t>(summary.branches))
             .add("snapshots", static_cast<uint64_t>(summary.snapshots))
             .text());
}

void JsonReporter::onPublishStarted(const PublishReport& report) {
    // Resets the last percentage so a new publish always writes its first percentage, even one
    // equal to the previous publish's last.
    lastPercent_ = -1;
    line(publishJson("publish_started", report).text());
}

void JsonReporter::onPublishProgress(Vortiq::SaveType type, int32_t percent) {
    // Repeated percentages are skipped, so many callbacks at one percent give one line.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    line(JsonObject().add("event", "publish_progress").add("type", publishTypeName(type)).add("percent", percent).text());
}

void JsonReporter::onSizeLimitPass(int32_t rootFrames) {
    line(JsonObject().add("event", "size_limit_pass").add("root_frames", rootFrames).text());
}

void JsonReporter::onPublished(const PublishReport& report) {
    // Warnings come before the published line, each also written as text to the error stream.
    for (const std::string& warning : report.warnings) onWarning(warning);
    line(publishJson("published", report).text());
}

void JsonReporter::onWaitingForFolder(const std::string& folder) {
    line(JsonObject().add("event", "waiting_for_folder").add("folder", folder).text());
}

// Unforced, so on a terminal at most one update per interval is drawn; without a terminal video
// progress prints nothing.
void TextReporter::onVideoProgress(int64_t framesRead, int32_t pictures) {
    redraw("  video frames read: " + std::to_string(framesRead) + "  pictures: " + std::to_string(pictures), false);
}

void TextReporter::onImported(const ImportSummary& summary) { say(importText(summary)); }

void TextReporter::onPublishStarted(const PublishReport& report) {
    say("Publishing " + std::string(publishTypeName(report.type)) + " (" + std::to_string(report.rootFrames) +
        " root key frames) to " + report.path);
}

// Like video progress, throttled and shown only on a terminal, so text output gets only the start
// and published lines.
void TextReporter::onPublishProgress(Vortiq::SaveType type, int32_t percent) {
    redraw("  " + std::string(publishTypeName(type)) + "  " + std::to_string(percent) + "%", false);
}

void TextReporter::onSizeLimitPass(int32_t rootFrames) {
    // Said as a full line, which also ends any open progress line.
    say("The GIF is larger than its limit; saving it again with " + std::to_string(rootFrames) + " root key frames.");
}

void TextReporter::onWaitingForFolder(const std::string& folder) {
    say("Another run is writing into " + folder + "; waiting for it to finish.");
}

void TextReporter::onPublished(const PublishReport& report) {
    for (const std::string& warning : report.warnings) onWarning(warning);
    std::string text = "Published " + std::string(publishTypeName(report.type)) + ": " + report.path;
    // The byte count is added only when it is not negative.
    if (report.bytes >= 0) text += " (" + std::to_string(report.bytes) + " bytes)";
    say(text);
}

// The step name, key-frame count and detail come straight from the edit plan's report of each
// finished step.
void JsonReporter::onEdited(const Vortiq::EditStepReport& report) {
    line(JsonObject()
             .add("event", "edited")
             .add("step", Vortiq::editStepName(report.step))
             .add("keyframes", static_cast<uint64_t>(report.keyFrames))
             .add("detail", report.detail)
             .text());
}

// One line per finished step, e.g. "Edited 36 pictures: " followed by the step name and its detail
// in brackets.
void TextReporter::onEdited(const Vortiq::EditStepReport& report) {
    say("Edited " + std::to_string(report.keyFrames) + " pictures: " + std::string(Vortiq::editStepName(report.step)) +
        " (" + report.detail + ")");
}

}  // namespace rotalux::cli
