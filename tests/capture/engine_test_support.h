#pragma once
// Test doubles for the capture engine: a source that serves frames drawn by a script on a
// manual clock, and an owner that notes the clock time of every message.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/video_source.h"
#include "core/clock.h"
#include "core/message_sink.h"

namespace Vortiq::test {

// Draws the frame shown ms after the script started.
using FrameScript = std::function<void(uint32_t ms, RgbImage& frame)>;

// Every grab moves the manual clock on by one frame interval, as a live device delivers
// frames at its own pace. Until startScript() the script's first picture is served.
class ScriptedSource : public VideoSource {
public:
    ScriptedSource(int32_t width, int32_t height, rotalux::ManualClock& clock, FrameScript script,
                   uint32_t frameIntervalMs = 33)
        : VideoSource(0, clock), manualClock_(clock), script_(std::move(script)), intervalMs_(frameIntervalMs) {
        width_ = width;
        height_ = height;
    }

    std::string openFailureHint() override { return {}; }
    bool open() override { return true; }
    bool isReady() override { return true; }
    bool deviceName(std::string& name) override {
        name = "scripted";
        return true;
    }
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override {
        sizes = {{width_, height_}};
    }
    bool hasEnded() const override { return ended_.load(); }

    bool grabFrame() override {
        if (beforeGrab) beforeGrab(grabs_.load());
        manualClock_.advance(intervalMs_);
        grabs_.fetch_add(1);
        const bool scriptedFailure =
            failAtScriptMs >= 0 && scriptStartMs_.load() >= 0 && scriptTime() >= failAtScriptMs;
        if (failNow.load() || scriptedFailure) {
            ended_.store(endInsteadOfFailing);
            return recordError(kErrorNoFrame);
        }
        RgbImage& frame = beginFrame();
        script_(scriptTime(), frame);
        return finishFrame();
    }

    bool savePicture(const std::string& path) override {
        if (failSaves) return recordError(kErrorSavePicture);
        std::lock_guard lock(mutex_);
        savedPaths_.push_back(path);
        return true;
    }

    // The script's time starts now (called on the engine thread, from the owner's hook).
    void startScript() { scriptStartMs_.store(static_cast<int64_t>(manualClock_.nowMs())); }
    int64_t scriptStartMs() const { return scriptStartMs_.load(); }
    int64_t grabs() const { return grabs_.load(); }
    std::vector<std::string> savedPaths() const {
        std::lock_guard lock(mutex_);
        return savedPaths_;
    }

    // Set before the engine uses the source.
    // Grabs fail from this script time on (-1: never); ending instead marks the source ended.
    int64_t failAtScriptMs = -1;
    bool endInsteadOfFailing = false;
    bool failSaves = false;
    // May be set at any time: every later grab fails.
    std::atomic<bool> failNow{false};
    std::function<void(int64_t grabIndex)> beforeGrab;

private:
    uint32_t scriptTime() const {
        const int64_t start = scriptStartMs_.load();
        return start < 0 ? 0 : static_cast<uint32_t>(manualClock_.nowMs() - start);
    }

    rotalux::ManualClock& manualClock_;
    FrameScript script_;
    uint32_t intervalMs_;
    std::atomic<int64_t> scriptStartMs_{-1};
    std::atomic<int64_t> grabs_{0};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> savedPaths_;
};

struct TimedMessage {
    int32_t message;
    intptr_t wParam;
    intptr_t lParam;
    uint32_t atMs;
};

// Records each message with the clock time of posting; an optional hook runs on the
// posting thread first.
class TimedSink : public rotalux::MessageSink {
public:
    explicit TimedSink(rotalux::Clock& clock) : clock_(clock) {}
    void post(int32_t message, intptr_t wParam, intptr_t lParam) override {
        if (hook) hook(message);
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam, clock_.nowMs()});
    }
    bool isAlive() const override { return true; }

    std::vector<TimedMessage> all() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<TimedMessage> of(int32_t message) const {
        std::vector<TimedMessage> found;
        for (const TimedMessage& m : all())
            if (m.message == message) found.push_back(m);
        return found;
    }
    size_t count(int32_t message) const { return of(message).size(); }

    std::function<void(int32_t message)> hook;

private:
    rotalux::Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<TimedMessage> messages_;
};

// Guards against a hang, not a measurement: the condition normally holds within
// milliseconds, and a minute means the engine is stuck.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Vortiq::test
