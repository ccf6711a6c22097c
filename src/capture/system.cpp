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
    // Stopping is the quit flag, a notify and a join.
    request([](Requests& r) { r.quit = true; });
    if (thread_.joinable()) thread_.join();
    animation_.reset();
}

// ---- Requests (any thread) ----

void System::request(const std::function<void(Requests&)>& set) {
    {
        std::lock_guard lock(mutex_);
        set(requests_);
        requests_.paused = false;
    }
    changed_.notify_all();
}

void System::requestAndWait(const std::function<void(Requests&)>& set,
                            const std::function<bool(const Requests&)>& done) {
    std::unique_lock lock(mutex_);
    set(requests_);
    requests_.paused = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done(requests_) || requests_.exited; });
}

void System::pause() {
    std::unique_lock lock(mutex_);
    if (requests_.exited || (requests_.paused && !requests_.pause)) return;  // already paused
    requests_.pause = true;
    // Counting pauses, rather than looking at the paused flag, lets this return even when
    // another thread wakes the engine again before this one looks.
    const uint64_t target = requests_.pausesEntered + 1;
    changed_.notify_all();
    changed_.wait(lock, [&] { return requests_.pausesEntered >= target || requests_.exited; });
}

void System::resume() {
    request([](Requests&) {});
}

bool System::hasExited() const {
    std::lock_guard lock(mutex_);
    return requests_.exited;
}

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
    request([](Requests& r) { r.newSequence = true; });
}

void System::requestStartRecording() {
    request([](Requests& r) { r.startRecording = true; });
}

void System::requestKeyFrame() {
    request([](Requests& r) { r.keyFrame = true; });
}

void System::selectSequence(Sequence* sequence, int32_t keyFrameIndex) {
    requestAndWait(
        [&](Requests& r) {
            r.selected = sequence;
            r.selectedKeyFrameIndex = keyFrameIndex;
            r.select = true;
        },
        [](const Requests& r) { return !r.select; });
}

void System::reset() {
    requestAndWait([](Requests& r) { r.reset = true; }, [](const Requests& r) { return !r.reset; });
}

void System::quit() {
    // Once quit() returns the engine touches neither the source nor the model again, so the
    // caller may delete the source at once.
    requestAndWait([](Requests& r) { r.quit = true; }, [](const Requests&) { return false; });
}

KeyFrame* System::announcedKeyFrame(const Sequence& sequence, int32_t index) const {
    std::lock_guard lock(keyFramesMutex_);
    if (index < 0 || static_cast<size_t>(index) >= sequence.keyFrames.size()) return nullptr;
    return sequence.keyFrames[static_cast<size_t>(index)];
}

int32_t System::announcedKeyFrameCount(const Sequence& sequence) const {
    std::lock_guard lock(keyFramesMutex_);
    return static_cast<int32_t>(sequence.keyFrames.size());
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

void System::post(int32_t message, intptr_t wParam, intptr_t lParam) {
    rotalux::MessageSink* owner = owner_.load();
    if (owner != nullptr && owner->isAlive()) owner->post(message, wParam, lParam);
}

// ---- The engine thread ----

void System::run() {
    raiseThreadPriority();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (requests_.quit) break;
        }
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
    {
        std::lock_guard lock(mutex_);
        requests_.exited = true;
    }
    changed_.notify_all();
}

void System::step() {
    std::unique_lock lock(mutex_);
    Requests& r = requests_;
    if (r.quit) return;
    if (r.reset) {
        lock.unlock();
        return doReset();
    }
    if (r.pause) return enterPause(lock);
    if (r.newSequence) {
        lock.unlock();
        return createNewSequence();
    }
    if (r.select) {
        lock.unlock();
        return doSelect();
    }
    if (r.startRecording) {
        r.startRecording = false;
        lock.unlock();
        return startRecording();
    }
    const bool keyFrame = std::exchange(r.keyFrame, false);
    VideoSource* source = source_.load();
    if (!keyFrame && source == nullptr) {
        // Idle: any request ends the wait at once instead of after a blind second.
        changed_.wait_for(lock, kIdleWait, [&] { return r.any() || source_.load() != nullptr; });
        return;
    }
    lock.unlock();
    if (keyFrame) {
        if (source != nullptr && current_ != nullptr && !addKeyFrame(*current_)) dropSource(failure_);
        return;
    }
    if (!pumpSource(*source)) dropSource(failure_);
}

void System::enterPause(std::unique_lock<std::mutex>& lock) {
    recording_.store(false);
    turning_.store(false);
    requests_.pause = false;
    requests_.paused = true;
    ++requests_.pausesEntered;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !requests_.paused; });
}

void System::clearRecordingRequests() {
    // Pause, quit and reset requests are left alone: clearing them here would lose a pause or
    // quit made at the same moment and leave its caller waiting for ever.
    {
        std::lock_guard lock(mutex_);
        requests_.newSequence = false;
        requests_.startRecording = false;
        requests_.keyFrame = false;
    }
    handSeen_ = false;
    recording_.store(false);
    turning_.store(false);
}

void System::doReset() {
    animation_.reset();
    current_ = nullptr;
    if (auto* pending = dynamic_cast<PendingPictures*>(source_.load())) pending->discardPendingPictures();
    modified_.store(false);
    clearRecordingRequests();
    {
        std::lock_guard lock(mutex_);
        requests_.selected = nullptr;
        requests_.select = false;
        requests_.reset = false;
    }
    changed_.notify_all();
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
        std::lock_guard lock(mutex_);
        requests_.startRecording = true;
    }
}

void System::doSelect() {
    handSeen_ = false;
    recording_.store(false);
    turning_.store(false);
    {
        // The requests made before the selection are dropped in the same step that ends the
        // caller's wait: a request made once selectSequence() has returned is never among them.
        std::lock_guard lock(mutex_);
        requests_.newSequence = false;
        requests_.startRecording = false;
        requests_.keyFrame = false;
        current_ = animation_.contains(requests_.selected) ? requests_.selected : nullptr;
        currentKeyFrameIndex_ = requests_.selectedKeyFrameIndex;
        requests_.select = false;
    }
    changed_.notify_all();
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
