#pragma once
// The frame source for a Nikon camera on USB, made for one row of the model table: live
// view pictures (after the model's header bytes) are the engine's frames; in photo
// recording the camera takes a photo for every key frame and its JPEG data is written to
// the key-frame file at once. The camera is reached through NikonCameraLayer.

#include <cstdint>
#include <memory>
#include <string>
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
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;

    void setKeyFrameMode(int32_t mode) { keyFrameMode_ = mode; }
    const NikonModel& model() const { return model_; }
    const std::string& cameraModel() const { return cameraModel_; }
    std::string lastFailure() const;
    // For a settings dialog: the camera's settings tree, read on the open session.
    NikonCameraLayer& layer() { return *layer_; }

private:
    void forgetFailure() {
        lastStep_.clear();
        lastCode_ = 0;
    }
    bool fail(const char* step, int32_t code = 0);
    bool grabLiveView();
    bool takePhoto(const std::string& path);
    bool learnPhotoSize(const std::string& path);

    NikonModel model_;
    std::shared_ptr<NikonCameraLayer> layer_;
    bool moduleOpened_ = false;
    bool lastGrabResult_ = false;
    int32_t photoWidth_ = 0;
    int32_t photoHeight_ = 0;
    std::vector<uint8_t> block_;
    RgbImage decoded_;
    std::string cameraModel_;
    std::string lastStep_;
    int32_t lastCode_ = 0;
};

}  // namespace Vortiq
