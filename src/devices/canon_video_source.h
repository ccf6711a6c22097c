#pragma once
// The frame source for a Canon camera on USB: live-view pictures are the engine's frames;
// a key frame is either the live-view picture (preview recording) or a real photo that the
// camera takes at once and that is downloaded into the key-frame file when the user saves
// (photo recording). The camera is reached through CanonCameraLayer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/pending_pictures.h"
#include "capture/video_source.h"
#include "devices/camera/canon_camera_layer.h"

namespace Vortiq {

// Shows the camera's own settings to the user and returns when the user is done; the
// camera's session is closed meanwhile, so the dialog works on a session of its own.
using CameraSettingsHandler = std::function<void(const CameraAddress& camera)>;

class CanonVideoSource final : public VideoSource, public PendingPictures {
public:
    // Opens the camera; callers check isReady().
    explicit CanonVideoSource(std::shared_ptr<CanonCameraLayer> layer =
                                  std::make_shared<CanonCameraLayer>(gphotoConnectorFromSettings()),
                              rotalux::Clock& clock = rotalux::RealClock::shared());
    ~CanonVideoSource() override;

    std::string openFailureHint() override;
    std::string tooFewPicturesAdvice() override;
    bool open() override;
    bool isReady() override;
    void close() override;
    bool deviceName(std::string& name) override;
    std::pair<int32_t, int32_t> frameSize() override;
    bool grabFrame() override;
    bool savePicture(const std::string& path) override;
    int completePictures() override;
    std::string showDeviceSettings() override;
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;
    void discardPendingPictures() override;

    // After a recording that stopped early: the photos that arrived go into their key-frame
    // files (in order, as completePictures() does) while key frames whose photo has not
    // arrived stay pending; 0 when every arrived photo is on disk, 1 when a download failed.
    int downloadArrivedPictures();

    void setDeviceSettingsHandler(CameraSettingsHandler handler) { settingsHandler_ = std::move(handler); }
    void setKeyFrameMode(int32_t mode) { keyFrameMode_ = mode; }

    // The two lists of the camera layer, shared by every Canon source on it.
    size_t pendingPathCount() const;
    size_t receivedItemCount() const;

    // The camera's model as the driver names it (empty before the first open).
    const std::string& cameraModel() const { return cameraModel_; }
    // A sentence naming the camera, the failed step and its reason, for messages and logs.
    std::string lastFailure() const;

private:
    bool initialise();
    void forgetFailure() {
        std::lock_guard lock(failureMutex_);
        lastStep_.clear();
        lastCode_ = 0;
    }
    bool photoSizeKnown() const { return photoWidth_ > 0 && photoHeight_ > 0; }
    bool fail(const char* step, canon::Error code = canon::kOk);
    bool grab();
    bool downloadTo(const CanonDirectoryItem& item, const std::string& path);
    // Downloads the received photos to their paths; false at the first that fails.
    bool downloadReceived();
    void emptyLists();
    canon::Error onItem(const CanonDirectoryItem& item);

    std::shared_ptr<CanonCameraLayer> layer_;
    CameraAddress camera_;
    bool hasCamera_ = false;
    // The engine's thread grabs and takes pictures while the window's thread saves: the
    // failure record, the grab result and the photo size are reached from both.
    std::atomic<bool> lastGrabResult_{false};
    std::atomic<int32_t> photoWidth_{0};
    std::atomic<int32_t> photoHeight_{0};
    int32_t timeOutPolls_;
    std::vector<uint8_t> block_;
    RgbImage decoded_;
    std::string cameraModel_;
    mutable std::mutex failureMutex_;
    std::string lastStep_;
    canon::Error lastCode_ = canon::kOk;
    CameraSettingsHandler settingsHandler_;
};

}  // namespace Vortiq
