/*
 * Turns a parsed source specification into a live frame source. makeSource picks one maker per
 * kind, and each maker returns either a ready source with an empty error or no source with a text
 * naming what failed. Demo and video-file sources run on the context's clock, while webcams and
 * cameras run at their own pace. The camera makers share the connector choice and read the
 * key-frame mode from settings.
 */
#include "cli/source_factory.h"

#include <filesystem>

#include "capture/demo_turntable_source.h"
#include "capture/video_file_source.h"
#include "devices/canon_video_source.h"
#include "devices/nikon_video_source.h"
#include "core/settings_values.h"
#include "devices/webcam_video_source.h"

namespace rotalux::cli {

namespace {

// Shorter turns than this are no turntable; the scene would only flicker.
constexpr int kDefaultDemoPeriodMs = 20000;

MadeSource makeDemo(const SourceContext& context) {
    return {std::make_unique<Vortiq::DemoTurntableSource>(demoParameters(context.settings, context.byHand),
                                                          context.clock),
            {}};
}

MadeSource makeVideo(const std::string& file, const SourceContext& context) {
    std::error_code code;
    // The error_code overload keeps a missing or unreadable path from throwing; a folder fails
    // here just as a missing file does.
    if (!std::filesystem::is_regular_file(file, code)) return {nullptr, "the video file " + file + " does not exist"};
    auto source = std::make_unique<Vortiq::VideoFileSource>(file, context.clock);
    if (!source->isReady()) return {nullptr, "the video file " + file + " cannot be read as a video"};
    return {std::move(source), {}};
}

// A webcam runs on the real clock whatever --fast says: its frames come at the device's pace.
MadeSource makeWebcam(int32_t index, const SourceContext& /*context*/) {
    auto source = std::make_unique<Vortiq::WebCamVideoSource>(index);
    if (!source->isReady())
        return {nullptr, "webcam " + std::to_string(index) + " cannot be opened: " + source->openFailureHint()};
    return {std::move(source), {}};
}

// The port of the command line, else Camera/Port and Camera/Model of the settings file.
Vortiq::CameraConnector cameraConnector(const SourceSpec& spec, const Settings& settings) {
    // With no port on the command line the connector comes wholly from settings, and Camera/Model
    // is not read here.
    if (spec.cameraPort.empty()) return Vortiq::gphotoConnectorFromSettings();
    return Vortiq::gphotoConnector(spec.cameraPort, settings.getString("Camera", "Model"));
}

// A camera runs on the real clock, as a webcam does. Its key-frame mode is
// VideoSource/KeyFrameSource (1 photos, 2 live-view pictures) when that is set.
MadeSource makeCanon(const SourceSpec& spec, const SourceContext& context) {
    auto layer = std::make_shared<Vortiq::CanonCameraLayer>(cameraConnector(spec, context.settings));
    auto source = std::make_unique<Vortiq::CanonVideoSource>(layer);
    // The source's own mode is the default, so an unset key leaves it unchanged; readiness is
    // checked only after the mode is set.
    source->setKeyFrameMode(context.settings.getInt("VideoSource", "KeyFrameSource", source->keyFrameMode()));
    if (!source->isReady()) return {nullptr, "the camera cannot be opened: " + source->lastFailure()};
    return {std::move(source), {}};
}

// The model row is Camera/NikonModel (default the table's first row).
MadeSource makeNikon(const SourceSpec& spec, const SourceContext& context) {
    const std::string wanted = context.settings.getString("Camera", "NikonModel");
    const auto& models = Vortiq::nikonModels();
    const Vortiq::NikonModel* model = &models.front();
    if (!wanted.empty()) {
        model = nullptr;
        // The loop does not stop at a match, so when two rows share a name the last one is used.
        for (const Vortiq::NikonModel& row : models)
            if (row.name == wanted) model = &row;
        // An unknown name fails before any camera layer or connector is made.
        if (!model) return {nullptr, "Camera.NikonModel names no known model: " + wanted};
    }
    auto layer = std::make_shared<Vortiq::NikonCameraLayer>(cameraConnector(spec, context.settings));
    auto source = std::make_unique<Vortiq::NikonVideoSource>(*model, layer);
    source->setKeyFrameMode(context.settings.getInt("VideoSource", "KeyFrameSource", source->keyFrameMode()));
    if (!source->isReady()) return {nullptr, "the camera cannot be opened: " + source->lastFailure()};
    return {std::move(source), {}};
}

}  // namespace

Vortiq::DemoTurntableParameters demoParameters(const Settings& settings, bool byHand) {
    Vortiq::DemoTurntableParameters parameters;
    if (!byHand) {
        const int period = settings.getInt("Turn", "Period", kDefaultDemoPeriodMs);
        // A missing stored period reads as 20000 ms, and one outside setting::turnPeriod is
        // replaced by 20000 ms as well.
        parameters.periodMs = static_cast<uint32_t>(rotalux::setting::turnPeriod.contains(period) ? period : kDefaultDemoPeriodMs);
        return parameters;
    }
    // The turntable never starts.
    parameters.leadInMs = UINT32_MAX;
    parameters.hands = {{1500, 2000, Vortiq::ImageEdge::Left}, {5000, 2500, Vortiq::ImageEdge::Right}};
    parameters.lidOpensAtMs = 5800;
    return parameters;
}

MadeSource makeSource(const SourceSpec& spec, const SourceContext& context) {
    switch (spec.kind) {
        case SourceKind::demo: return makeDemo(context);
        case SourceKind::videoFile: return makeVideo(spec.file, context);
        case SourceKind::webcam: return makeWebcam(spec.webcamIndex, context);
        case SourceKind::canon: return makeCanon(spec, context);
        case SourceKind::nikon: return makeNikon(spec, context);
        case SourceKind::none: break;
    }
    // SourceKind::none, and any value the switch does not list, ends here without a source.
    return {nullptr, "no source was given"};
}

}  // namespace rotalux::cli
