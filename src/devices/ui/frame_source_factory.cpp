/*
 * Builds the frame source for a device-list kind: the demo turntable, a video file, a Canon camera
 * or a webcam. Any other kind gives null. Every source shares the factory's clock, and webcams and
 * their listing share one V4L2 backend. Nikon sources need a model row, so they come only from
 * createNikon. The settings handlers are attached only to sources created after they are set.
 */
#include "devices/ui/frame_source_factory.h"

#include "capture/demo_turntable_source.h"
#include "capture/video_file_source.h"
#include "devices/nikon_video_source.h"
#include "devices/ui/source_selection_logic.h"
#include "devices/v4l2/capture_layer.h"

namespace Vortiq {

FrameSourceFactory::FrameSourceFactory(std::shared_ptr<V4l2Backend> backend, rotalux::Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {}

std::vector<std::string> FrameSourceFactory::webcamNames() const {
    // A fresh, quiet capture layer on each call, so the list shows the devices present at that
    // moment.
    CaptureLayer layer(backend_);
    layer.setVerbose(false);
    return layer.deviceNames();
}

std::unique_ptr<VideoSource> FrameSourceFactory::create(int32_t kind, const std::string& videoFile) const {
    if (kind == kDemoTurntableKind) {
        auto source = std::make_unique<DemoTurntableSource>(DemoTurntableParameters{}, clock_);
        // The demo shows its best picture, as a webcam opens at its largest size.
        source->setFrameSize(1280, 720);
        return source;
    }
    if (kind == kVideoFileKind) return std::make_unique<VideoFileSource>(videoFile, clock_);
    if (kind == VideoSource::kCanonDeviceId) {
        // Each camera source gets a camera layer of its own, made with the connector chosen in the
        // settings.
        auto source = std::make_unique<CanonVideoSource>(std::make_shared<CanonCameraLayer>(gphotoConnectorFromSettings()),
                                                         clock_);
        if (cameraSettingsHandler_) source->setDeviceSettingsHandler(cameraSettingsHandler_);
        return source;
    }
    if (isWebcamKind(kind)) {
        auto source = std::make_unique<WebCamVideoSource>(kind, backend_, clock_);
        if (settingsHandler_) source->setDeviceSettingsHandler(settingsHandler_);
        return source;
    }
    // Null for any other kind, the Nikon kind included.
    return nullptr;
}

// Each call makes a new camera layer for the given model row.
std::unique_ptr<VideoSource> FrameSourceFactory::createNikon(const NikonModel& model) const {
    return std::make_unique<NikonVideoSource>(model, std::make_shared<NikonCameraLayer>(gphotoConnectorFromSettings()),
                                              clock_);
}

}  // namespace Vortiq
