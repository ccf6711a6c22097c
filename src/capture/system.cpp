#include "capture/system.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "capture/pending_pictures.h"
#include "core/settings_values.h"

namespace Vortiq {

namespace {

// Frame timing stays accurate while the user interface draws; without the right to raise
// the priority the engine simply runs at normal priority.
void raiseThreadPriority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, -5);
}

// How long a waiting request sleeps before it looks again, should a notification be missed.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// The idle engine looks for a source this often.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);

}  // namespace

System::System(rotalux::MessageSink* owner, rotalux::Settings& settings, rotalux::Clock& clock)
    : settings_(settings), clock_(clock), analyser_(settings), owner_(owner),
      animation_(KeyFrameFolders::from(settings)) {
    blockSize_ = settings_.getInt("System", "ImageBlockSize", 15);
    changedBlockThreshold_ = settings_.getInt("System", "ImageBlockChangedThreshold", 25);
    handStillMs_ = settings_.getInt("System", "AddNewKeyFrameThreshold", 1000);
    handThreshold_ = settings_.getInt("System", "DetectedHandThreshold", 30);
    readRecordingSettings();
    setPeriod(rotalux::setting::turnPeriod.read(settings_));
    doReset();
    thread_ = std::thread([this] { run(); });
}

System::~System() {
    quit();
    if (thread_.joinable()) thread_.join();
    animation_.reset();
}

// ---- Requests (any thread) ----

void System::pause() {
    uint64_t target = 0;
    {
        std::lock_guard lock(handshakeMutex_);
        if (!runEvent_.isSet()) return;  // already paused
        pauseRequest_.store(true);
        target = pausesEntered_ + 1;
    }
    handshake_.notify_all();  // an idle engine is waiting for requests
    // Counting pauses, rather than looking at the run event, lets this return even when
    // another thread wakes the engine again before this one looks.
    waitUntil([this, target] { return pausesEntered_ >= target || exited_.load(); });
}

void System::resume() { wake(); }

void System::attachSource(VideoSource* source) {
    pause();
    source_.store(source);
    if (source == nullptr) return;
    frameWidth_ = source->width();
    frameHeight_ = source->height();
    analyser_.setFrameSize(frameWidth_, frameHeight_);
    handMap_.resize(frameWidth_, frameHeight_);
    // Nothing of this source has been grabbed yet; its first frame becomes the reference.
    reference_ = RgbImage();
    post(rotalux::WM_VIDEO_SOURCE_ATTACHED, frameWidth_, frameHeight_);
}

void System::requestNewSequence() {
    newSequenceRequest_.store(true);
    wake();
}

void System::requestStartRecording() {
    startRecordingRequest_.store(true);
    wake();
}

void System::requestKeyFrame() {
    keyFrameRequest_.store(true);
    wake();
}

void System::selectSequence(Sequence* sequence, int32_t keyFrameIndex) {
    {
        std::lock_guard lock(handshakeMutex_);
        requestedSequence_ = sequence;
        requestedKeyFrameIndex_ = keyFrameIndex;
        selectRequest_.store(true);
    }
    wake();
    waitUntil([this] { return !selectRequest_.load() || exited_.load(); });
}

void System::reset() {
    resetRequest_.store(true);
    wake();
    waitUntil([this] { return !resetRequest_.load() || exited_.load(); });
}

void System::setPeriod(int32_t periodMs) {
    period_.store(periodMs);
    halfPeriod_.store(static_cast<int32_t>(periodMs * 0.5));
    timeOut_.store(static_cast<int32_t>(periodMs * 1.25));
    tenthPeriod_.store(static_cast<int32_t>(periodMs * 0.1));
    const int32_t tolerance2 = rotalux::setting::periodSampleTolerance2.read(settings_);
    tolerance2_.store(tolerance2);
    // Until a period has been measured once, the looser tolerance accepts the first one.
    const bool measured = settings_.getBool("Turn", "PeriodMeasured", false);
    tolerance1_.store(measured ? rotalux::setting::periodSampleTolerance1.read(settings_) : tolerance2);
}

void System::quit() {
    pause();
    quitRequest_.store(true);
    wake();
    // Once quit() returns the engine touches neither the source nor the model again, so the
    // caller may delete the source at once.
    waitUntil([this] { return exited_.load(); });
}

void System::deleteSequence(Sequence& sequence) {
    animation_.deleteSequence(sequence);
    if (!animation_.contains(current_)) current_ = nullptr;
}

void System::clearSequence(Sequence& sequence) {
    animation_.clearSequence(sequence);
    if (!animation_.contains(current_)) current_ = nullptr;
}

void System::sweep() {
    animation_.sweep();
    if (!animation_.contains(current_)) current_ = nullptr;
}

void System::wake() {
    runEvent_.set();
    // Also ends an idle wait.
    notifyWaiters();
}

void System::notifyWaiters() {
    { std::lock_guard lock(handshakeMutex_); }
    handshake_.notify_all();
}

void System::waitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(handshakeMutex_);
    while (!done()) handshake_.wait_for(lock, kWaitSlice);
}

void System::post(int32_t message, intptr_t wParam, intptr_t lParam) {
    rotalux::MessageSink* owner = owner_.load();
    if (owner != nullptr && owner->isAlive()) owner->post(message, wParam, lParam);
}

// ---- The engine thread ----

void System::run() {
    raiseThreadPriority();
    while (!quitRequest_.load()) {
        try {
            step();
        } catch (const std::exception& error) {
            // Out of memory for a frame or a key frame: the recording cannot go on, but the
            // engine must keep answering requests.
            std::fprintf(stderr, "capture engine: %s\n", error.what());
            failure_ = kSourceFailed;
            dropSource(failure_);
        }
    }
    exited_.store(true);
    notifyWaiters();
}

void System::step() {
    if (resetRequest_.load()) return doReset();
    if (pauseRequest_.load()) return enterPause();
    if (newSequenceRequest_.load()) return createNewSequence();
    if (selectRequest_.load()) return doSelect();
    if (startRecordingRequest_.load()) return startRecording();
    VideoSource* source = source_.load();
    if (keyFrameRequest_.exchange(false)) {
        if (source != nullptr && current_ != nullptr && !addKeyFrame(*current_)) dropSource(failure_);
        return;
    }
    if (source != nullptr) {
        if (!pumpSource(*source)) dropSource(failure_);
        return;
    }
    // Idle: any request ends the wait at once instead of after a blind second.
    std::unique_lock lock(handshakeMutex_);
    handshake_.wait_for(lock, kIdleWait, [this] { return anyRequest() || source_.load() != nullptr; });
}

bool System::anyRequest() const {
    return pauseRequest_.load() || quitRequest_.load() || resetRequest_.load() || newSequenceRequest_.load() ||
           selectRequest_.load() || startRecordingRequest_.load() || keyFrameRequest_.load();
}

void System::enterPause() {
    {
        std::lock_guard lock(handshakeMutex_);
        recording_.store(false);
        turning_.store(false);
        pauseRequest_.store(false);
        if (!runEvent_.isSet()) return;
        runEvent_.reset();
        ++pausesEntered_;
    }
    handshake_.notify_all();
    runEvent_.wait();
}

void System::clearRecordingRequests() {
    // Pause, quit and reset requests are left alone: clearing them here would lose a pause or
    // quit made at the same moment and leave its caller waiting for ever.
    newSequenceRequest_.store(false);
    startRecordingRequest_.store(false);
    keyFrameRequest_.store(false);
    handSeen_ = false;
    recording_.store(false);
    turning_.store(false);
}

void System::doReset() {
    animation_.reset();
    current_ = nullptr;
    {
        std::lock_guard lock(handshakeMutex_);
        requestedSequence_ = nullptr;
    }
    if (auto* pending = dynamic_cast<PendingPictures*>(source_.load())) pending->discardPendingPictures();
    modified_.store(false);
    clearRecordingRequests();
    selectRequest_.store(false);
    resetRequest_.store(false);
    notifyWaiters();
}

void System::createNewSequence() {
    Sequence* created = nullptr;
    if (current_ == nullptr) {
        created = &animation_.createRootSequence();
    } else if (Sequence* rootSequence = animation_.root();
               rootSequence != nullptr && parentKeyFrameIndex_ >= 0 &&
               static_cast<size_t>(parentKeyFrameIndex_) < rootSequence->keyFrames.size()) {
        created = &animation_.createBranch(*rootSequence->keyFrames[parentKeyFrameIndex_]);
    }
    clearRecordingRequests();
    // A branch needs a root key frame to hang on; without one the request is dropped.
    if (created == nullptr) return;
    currentKeyFrameIndex_ = -1;
    current_ = created;
    post(rotalux::WM_SEQUENCE_CREATED, static_cast<intptr_t>(animation_.sequences().size() - 1));
    if (created->kind != Sequence::kTurntable) {
        // A branch starts recording at once; the root waits for requestStartRecording().
        startRecordingRequest_.store(true);
        wake();
    }
}

void System::doSelect() {
    {
        std::lock_guard lock(handshakeMutex_);
        current_ = animation_.contains(requestedSequence_) ? requestedSequence_ : nullptr;
        currentKeyFrameIndex_ = requestedKeyFrameIndex_;
        selectRequest_.store(false);
    }
    clearRecordingRequests();
    handshake_.notify_all();
}

void System::readRecordingSettings() {
    addTurnKeyFrameWhenStill_ = settings_.getBool("Turn", "AddTurnKeyFrameStatic", false);
    // Resting turntables are only seen by watching the picture.
    monitorTurntable_ = settings_.getBool("System", "MonitorTurntable", true) || addTurnKeyFrameWhenStill_;
    keyFrameSpanMs_ = rotalux::setting::addTurnKeyFrameSpanTime.read(settings_);
    keyFrameStillMs_ = rotalux::setting::addTurnKeyFrameStaticTime.read(settings_);
}

void System::startRecording() {
    // The window edits these while the engine runs; each recording takes them as they are now.
    readRecordingSettings();
    lastChangeMs_ = clock_.nowMs();
    VideoSource* source = source_.load();
    const RgbImage* frame = source != nullptr ? source->currentFrame() : nullptr;
    reference_ = frame != nullptr ? *frame : RgbImage();
    post(rotalux::WM_RECORDING_STARTED);
    turning_.store(false);
    handSeen_ = false;
    recording_.store(true);
    startRecordingRequest_.store(false);
}

bool System::pumpSource(VideoSource& source) {
    // Recording needs a sequence to record into; without one the preview just runs.
    if (!recording_.load() || current_ == nullptr) return grab(source);
    if (current_->kind == Sequence::kTurntable) return turnStep(source, *current_);
    return handStep(source, *current_);
}

void System::dropSource(SourceOutcome outcome) {
    source_.store(nullptr);
    // A turn cannot go on with frames of another source.
    recording_.store(false);
    turning_.store(false);
    post(rotalux::WM_VIDEO_SOURCE_FAILED, outcome);
}

}  // namespace Vortiq
