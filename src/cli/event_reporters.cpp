#include "cli/event_reporters.h"

#include <cstdio>

#include "cli/json_writer.h"

namespace rotalux::cli {

namespace {

// A terminal is redrawn at most this often, so a simulated clock does not flood it.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

std::string seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string periodText(int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

}  // namespace

std::string eventJson(const RecordingEvent& event) {
    JsonObject json;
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

void JsonReporter::onError(const std::string& message) {
    line(JsonObject().add("event", "error").add("message", message).text());
    err_ << "rotalux-cli: " << message << '\n';
}

void TextReporter::endProgressLine() {
    if (progressShown_) out_ << '\n';
    progressShown_ = false;
}

void TextReporter::say(const std::string& text) {
    endProgressLine();
    out_ << text << '\n';
    out_.flush();
}

void TextReporter::showProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames) {
    const char* what = phase == RecordingPhase::byHand    ? "recording by hand"
                       : phase == RecordingPhase::turning ? "turning"
                                                          : "waiting for the turntable";
    std::string text = "  " + seconds(tMs) + "  " + what + "  key frames: " + std::to_string(keyFrames);
    // Blanks wipe what a longer earlier line left behind.
    text.resize(64, ' ');
    out_ << '\r' << text;
    out_.flush();
    progressShown_ = true;
    lastProgress_ = std::chrono::steady_clock::now();
}

void TextReporter::onProgress(uint32_t tMs, RecordingPhase phase, size_t keyFrames) {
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
            keyFrames_ = static_cast<size_t>(event.index) + 1;
            // The first key frame of a turn is taken as the turntable starts.
            if (phase_ == RecordingPhase::waitingForTurntable) phase_ = RecordingPhase::turning;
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

void TextReporter::onError(const std::string& message) {
    endProgressLine();
    out_.flush();
    err_ << "rotalux-cli: " << message << '\n';
}

}  // namespace rotalux::cli
