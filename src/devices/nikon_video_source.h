#pragma once
// The frame source for a Nikon camera on USB, made for one row of the model table: live
// view pictures (after the model's header bytes) are the engine's frames; in photo
// recording the camera takes a photo for every key frame and its JPEG data is written to
// the key-frame file as soon as the camera delivers it. Photos are taken and transferred on
// a thread of the source's own, so the engine's grab loop goes on meanwhile; a photo that
// fails ends the next grab, and saving waits for the photos still on their way. The camera
// is reached through NikonCameraLayer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/video_source.h"
#include "devices/camera/nikon_camera_layer.h"

namespace Vortiq {

class NikonVideoSource final : public VideoSource {
public:
    // Opens the camera; callers check isReady(). Photo recording after construction.
    explicit NikonVideoSource(const NikonModel& model,
                              std::shared_ptr<NikonCameraLayer> layer =
                                  std::make_shared<NikonCameraLayer>(gphotoConnectorFromSettings()),
                              rotalux::Clock& clock = rotalux::RealClock::shared());
    ~NikonVideoSource() override;

    std::string openFailureHint() override;
    std::string tooFewPicturesAdvice() override;
    bool open() override;
    bool isReady() override;
    void close() override;
    bool deviceName(std::string& name) override;
    std::pair<int32_t, int32_t> frameSize() override;
    bool grabFrame() override;
    bool savePicture(const std::string& path) override;
    // Photo recording: 0 every photo written, 1 a photo failed, 2 photos still on their way.
    int completePictures() override;
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;

    void setKeyFrameMode(int32_t mode) { keyFrameMode_ = mode; }
    const NikonModel& model() const { return model_; }
    const std::string& cameraModel() const { return cameraModel_; }
    std::string lastFailure() const;
    // For a settings dialog: the camera's settings tree, read on the open session.
    NikonCameraLayer& layer() { return *layer_; }

private:
    void forgetFailure() {
        std::lock_guard lock(failureMutex_);
        lastStep_.clear();
        lastCode_ = 0;
    }
    bool fail(const char* step, int32_t code = 0);
    bool grabLiveView();
    bool takePhoto(const std::string& path, std::string& step, int32_t& code);
    bool learnPhotoSize(const std::string& path);
    void transferPhotos();
    void stopTransfers();
    // A failed transfer, moved into the failure record of the calling thread.
    bool transferFailed();

    NikonModel model_;
    std::shared_ptr<NikonCameraLayer> layer_;
    bool moduleOpened_ = false;
    bool lastGrabResult_ = false;
    std::atomic<int32_t> photoWidth_{0};
    std::atomic<int32_t> photoHeight_{0};
    // Photo transfers: the paths waiting for a photo, whether one is being taken, and the
    // first failure (its step and code) until the source opens again.
    std::mutex transferMutex_;
    std::condition_variable transferChanged_;
    std::deque<std::string> transferQueue_;
    bool transferBusy_ = false;
    bool stopTransfers_ = false;
    bool hasTransferFailure_ = false;
    std::string transferStep_;
    int32_t transferCode_ = 0;
    std::thread transferThread_;
    std::vector<uint8_t> block_;
    RgbImage decoded_;
    std::string cameraModel_;
    mutable std::mutex failureMutex_;
    std::string lastStep_;
    int32_t lastCode_ = 0;
};

}  // namespace Vortiq
