#pragma once
// The capture engine: one thread that pulls frames from the attached video source and turns
// them into key frames of the current sequence. On the turntable it starts the turn when the
// picture first changes, adds a key frame every span (or whenever the turntable rests),
// measures the period by recognising the starting view and stops after one turn; by hand it
// adds a key frame when a hand has reached in from the edge, left, and the object looks
// different. It never touches a user interface: every event is posted to the owner sink.
//
// Threads: the requests below may be called from any thread. The model (animation(),
// currentSequence(), the key frames' pixels), the source and the engine's settings may be
// read or changed only between pause() and the next wake (resume() or any request).
//
// Messages posted to the owner (skipped while the owner is not alive):
//   WM_VIDEO_SOURCE_ATTACHED  wParam = frame width, lParam = frame height
//   WM_SEQUENCE_CREATED       wParam = the new sequence's position in animation().sequences()
//   WM_RECORDING_STARTED      0, 0
//   WM_KEYFRAME_ADDED         wParam = the key frame's position in its sequence,
//                             lParam = its elapsed time in the turn (ms, 0 outside a turn)
//   WM_TURN_FINISHED          wParam = 1 when the turn timed out, 0 when it was measured,
//                             lParam = the period afterwards (ms)
//   WM_VIDEO_SOURCE_FAILED    wParam = SourceOutcome below; the engine has dropped the source
//                             and stopped recording (it never closes or deletes the source)

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/animation.h"
#include "capture/frame_analyser.h"
#include "capture/turn_measurement.h"
#include "capture/video_source.h"
#include "core/clock.h"
#include "core/message_sink.h"
#include "core/settings.h"

namespace Vortiq {

class System {
public:
    // wParam of WM_VIDEO_SOURCE_FAILED.
    enum SourceOutcome : intptr_t {
        kSourceFailed = 0,      // grabbing failed; the source's error record says why
        kSourceEnded = 1,       // the source has no more frames (end of a video file)
        kPictureNotStored = 2,  // a key frame's picture could not be written
    };

    // Reads the System/... and Turn/... settings (the key-frame span and still times and the
    // turntable watching again at every recording start), resets the model and starts the engine
    // thread, running and without a source. The owner may be null (no messages).
    explicit System(rotalux::MessageSink* owner, rotalux::Settings& settings = rotalux::Settings::instance(),
                    rotalux::Clock& clock = rotalux::RealClock::shared());
    // Quits, joins the thread and destroys the model.
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Returns once the engine thread is blocked (or has ended). Ends any recording.
    void pause();
    // Wakes a paused engine.
    void resume();
    // Pauses, then makes source the engine's source (null detaches) and sizes the buffers to
    // it; posts WM_VIDEO_SOURCE_ATTACHED for a source. The engine stays paused.
    void attachSource(VideoSource* source);
    // The next messages go to owner (the branch editor takes over while it records).
    void setOwner(rotalux::MessageSink* owner) { owner_.store(owner); }

    void requestNewSequence();
    void requestStartRecording();
    void requestKeyFrame();
    void setAutomaticKeyFrames(bool on) { automaticKeyFrames_.store(on); }
    // Returns after the engine has made the sequence current, stopped recording and dropped the
    // recording requests made before (or has ended); a request made after it returns is kept.
    void selectSequence(Sequence* sequence, int32_t keyFrameIndex);
    // Returns after the engine has destroyed the whole model (or has ended).
    void reset();
    // The period in force; the next turn takes its timing and tolerances from the settings.
    void setPeriod(int32_t periodMs) { period_.store(periodMs); }
    // Ends the engine thread and returns when its loop has ended; further requests do
    // nothing. Safe from any thread but the engine's, repeatedly.
    void quit();
    bool hasExited() const;

    // State the owner reads after a message.
    VideoSource* source() const { return source_.load(); }
    bool isRecording() const { return recording_.load(); }
    bool isTurning() const { return turning_.load(); }
    bool turnTimedOut() const { return turnTimedOut_.load(); }
    int32_t period() const { return period_.load(); }
    // The last turn's two period estimates (ms): back to the first view, and back to the
    // view taken a tenth of a period in; 0 until compared. Only while paused.
    int32_t periodEstimate1() const { return turn_.estimate1(); }
    int32_t periodEstimate2() const { return turn_.estimate2(); }
    bool isModified() const { return modified_.load(); }
    void setModified(bool modified) { modified_.store(modified); }

    // Key frames the engine has announced with WM_KEYFRAME_ADDED, safe from any thread while it
    // records: the list is read under the lock the engine appends under, so a list that grows
    // (and moves its storage) never hands out a stale entry. Null or 0 outside the list. The
    // key frame itself stays put until the model is changed while paused.
    KeyFrame* announcedKeyFrame(const Sequence& sequence, int32_t index) const;
    int32_t announcedKeyFrameCount(const Sequence& sequence) const;

    // The model; only while paused.
    Animation& animation() { return animation_; }
    Sequence* currentSequence() const { return current_; }
    int32_t currentKeyFrameIndex() const { return currentKeyFrameIndex_; }
    void setCurrentKeyFrameIndex(int32_t index) { currentKeyFrameIndex_ = index; }
    // The root key frame the next branch will hang on.
    void setParentKeyFrameIndex(int32_t index) { parentKeyFrameIndex_ = index; }
    // Model edits that also forget a current sequence they destroy; only while paused.
    void deleteSequence(Sequence& sequence);
    void clearSequence(Sequence& sequence);
    void sweep();

private:
    enum class FrameOutcome { ok, failed };

    void run();
    void step();
    void doReset();
    void createNewSequence();
    void doSelect();
    void startRecording();
    // The key-frame timing and turntable watching, read again at every recording start.
    void readRecordingSettings();
    bool pumpSource(VideoSource& source);
    void dropSource(SourceOutcome outcome);

    // The steps; false when the source failed (failure_ says how).
    bool grab(VideoSource& source);
    bool addKeyFrame(Sequence& sequence);
    bool turnStep(VideoSource& source, Sequence& sequence);
    bool turnFirstFrame(Sequence& sequence, uint32_t now);
    bool turnKeyFrameTiming(Sequence& sequence, uint32_t now);
    bool handStep(VideoSource& source, Sequence& sequence);
    void startTurn();
    void finishTurn(bool timedOut);
    // Difference map of a against b into map; true when a block changed. Frames of different
    // sizes (a source that changed its size) count as changed.
    bool framesDiffer(const RgbImage& a, const RgbImage& b, ByteImage& map);
    // The same answer without keeping the map: it stops at the first changed block.
    bool anyBlockChanged(const RgbImage& a, const RgbImage& b);
    // Tracks stillness: a changed frame becomes the reference and the change time is now.
    bool trackChange(const RgbImage& frame, uint32_t now);
    // trackChange before the turn: a change the light's level explains starts nothing.
    bool trackTurnStart(const RgbImage& frame, uint32_t now);
    bool changeIsLightOnly(const RgbImage& frame, const RgbImage& reference);

    void post(int32_t message, intptr_t wParam = 0, intptr_t lParam = 0);
    void clearRecordingRequests();

    rotalux::Settings& settings_;
    rotalux::Clock& clock_;
    FrameAnalyser analyser_;
    std::atomic<rotalux::MessageSink*> owner_;
    std::atomic<VideoSource*> source_{nullptr};
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;

    // Coordination: every request and the engine's pause and end are in one state object
    // under one lock; its one condition wakes the engine for a request and the requesting
    // threads when their request has been carried out.
    struct Requests {
        bool pause = false;
        bool quit = false;
        bool reset = false;
        bool newSequence = false;
        bool select = false;
        bool startRecording = false;
        bool keyFrame = false;
        Sequence* selected = nullptr;  // with its key frame, for select
        int32_t selectedKeyFrameIndex = -1;
        bool paused = false;         // the engine waits in a pause
        uint64_t pausesEntered = 0;  // lets pause() tell its own pause from an earlier one
        bool exited = false;         // the engine's loop has ended

        bool any() const { return pause || quit || reset || newSequence || select || startRecording || keyFrame; }
    };
    // Sets a request under the lock, ends a pause and wakes the engine.
    void request(const std::function<void(Requests&)>& set);
    // The same, then waits until done holds or the engine has ended.
    void requestAndWait(const std::function<void(Requests&)>& set, const std::function<bool(const Requests&)>& done);
    // On the engine thread: waits in a pause until a request ends it.
    void enterPause(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Requests requests_;
    std::thread thread_;

    // State shared with other threads.
    std::atomic<bool> modified_{false};
    std::atomic<bool> recording_{false};
    std::atomic<bool> automaticKeyFrames_{false};
    std::atomic<bool> turning_{false};
    std::atomic<bool> turnTimedOut_{false};
    bool addTurnKeyFrameWhenStill_ = false;
    bool handSeen_ = false;
    SourceOutcome failure_ = kSourceFailed;

    // Turn measurement. Times are clock milliseconds; elapsed times are since the turn start.
    std::atomic<int32_t> period_{0};
    TurnMeasurement turn_;
    // A clock may read 0 at any time, so "not yet" is a flag of its own, not a zero time.
    bool turnStarted_ = false;
    uint32_t turnStartMs_ = 0;
    uint32_t lastKeyFrameMs_ = 0;
    double keyFrameSpanMs_ = 3000;
    double keyFrameStillMs_ = 2000;

    // Change tracking.
    RgbImage reference_;
    uint32_t lastChangeMs_ = 0;
    ByteImage handMap_;
    ViewGrid startGrids_[2];
    RgbImage litReference_;

    // Model. Appending to a sequence's key-frame list happens under keyFramesMutex_.
    mutable std::mutex keyFramesMutex_;
    Animation animation_;
    Sequence* current_ = nullptr;
    int32_t currentKeyFrameIndex_ = -1;
    int32_t parentKeyFrameIndex_ = 0;

    // Thresholds read at construction.
    int32_t blockSize_ = 15;
    double changedBlockThreshold_ = 25;
    double handStillMs_ = 1000;
    int32_t handThreshold_ = 30;
    bool monitorTurntable_ = true;  // read again at every recording start
};

}  // namespace Vortiq
