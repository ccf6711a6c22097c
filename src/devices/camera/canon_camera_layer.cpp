/*
 * Presents a session-style camera interface, with its own error codes, on top of libgphoto2
 * cameras. A CameraConnector's detect and connect functions do the real work of finding and
 * reaching them. initializeSdk only sets a flag that listing and opening require. openSession
 * connects and opens one TetheredCamera, which the picture, property and event calls need; without
 * it they return kNoSession. The live-view output property is kept only in this object and gates
 * downloadEvfImage, and every libgphoto2 result passes through fromResult.
 */
#include "devices/camera/canon_camera_layer.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <optional>

#include "core/settings.h"

namespace Vortiq {

CameraConnector gphotoConnector(const std::string& port, const std::string& model) {
    // Port and model are captured by value, so the connector stays usable after the caller's
    // strings are gone.
    return {[port, model] { return detectCameras(port, model); },
            [](const CameraAddress& address) { return makeGphotoCamera(address); }};
}

CameraConnector gphotoConnectorFromSettings() {
    rotalux::Settings& settings = rotalux::Settings::instance();
    // Missing keys give empty strings, which are passed on unchanged.
    return gphotoConnector(settings.getString("Camera", "Port"), settings.getString("Camera", "Model"));
}

CanonCameraLayer::CanonCameraLayer(CameraConnector connector) : connector_(std::move(connector)) {}

CanonCameraLayer::~CanonCameraLayer() {
    closeSession();
    terminateSdk();
}

canon::Error CanonCameraLayer::initializeSdk() {
    initialised_ = true;
    return canon::kOk;
}

void CanonCameraLayer::terminateSdk() { initialised_ = false; }

canon::Error CanonCameraLayer::getCameraList(std::vector<CameraAddress>& cameras) {
    if (!initialised_) return canon::kNotInitialised;
    cameras = connector_.detect();
    return canon::kOk;
}

canon::Error CanonCameraLayer::openSession(const CameraAddress& camera) {
    if (!initialised_) return canon::kNotInitialised;
    // Any earlier session is closed first, so one layer holds at most one camera. The new camera
    // is kept only after open succeeds.
    closeSession();
    std::unique_ptr<TetheredCamera> opened = connector_.connect(camera);
    if (!opened) return canon::kDeviceNotFound;
    if (const int result = opened->open(); result < GP_OK) return fromResult(result);
    camera_ = std::move(opened);
    // Live-view output starts at 0, so downloadEvfImage refuses until setPropertyData enables it.
    liveViewOutput_ = 0;
    return canon::kOk;
}

void CanonCameraLayer::closeSession() {
    if (camera_) camera_->close();
    camera_.reset();
}

std::string CanonCameraLayer::cameraModel() const { return camera_ ? camera_->address().model : std::string(); }

void CanonCameraLayer::setObjectEventHandler(ItemHandler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

canon::Error CanonCameraLayer::pumpEvents(int waitMs) {
    if (!camera_) return canon::kNoSession;
    // Only the first wait uses waitMs; later rounds poll with 0. One call therefore drains every
    // file already reported and returns kOk when none is left.
    for (int wait = waitMs;; wait = 0) {
        std::optional<CameraFileRef> added;
        if (const int result = camera_->waitForNewFile(wait, added); result < GP_OK) return fromResult(result);
        if (!added) return canon::kOk;
        // The handler runs under handlerMutex_, so it cannot be swapped mid-call. A handler that
        // calls setObjectEventHandler would block on that same mutex.
        std::lock_guard lock(handlerMutex_);
        if (handler_) handler_(CanonDirectoryItem{*added});
    }
}

canon::Error CanonCameraLayer::getPropertyData(uint32_t property, uint32_t& value) {
    if (!camera_) return canon::kNoSession;
    if (property != canon::kPropertyLiveViewOutputDevice) return GP_ERROR_NOT_SUPPORTED;
    value = liveViewOutput_;
    return canon::kOk;
}

canon::Error CanonCameraLayer::setPropertyData(uint32_t property, uint32_t value) {
    if (!camera_) return canon::kNoSession;
    if (property != canon::kPropertyLiveViewOutputDevice) return GP_ERROR_NOT_SUPPORTED;
    // libgphoto2 starts the camera's live view with the first preview request and ends it
    // when the session closes, so the property only gates the downloads.
    liveViewOutput_ = value;
    return canon::kOk;
}

canon::Error CanonCameraLayer::sendCommand(uint32_t command, int32_t /*parameter*/) {
    if (!camera_) return canon::kNoSession;
    if (command != canon::kCommandTakePicture) return GP_ERROR_NOT_SUPPORTED;
    return fromResult(camera_->triggerCapture());
}

canon::Error CanonCameraLayer::downloadEvfImage(std::vector<uint8_t>& block) {
    if (!camera_) return canon::kNoSession;
    // The stored value must have the kLiveViewOutputComputer bit set. With 0, as right after
    // openSession, the result is kObjectNotReady.
    if ((liveViewOutput_ & canon::kLiveViewOutputComputer) == 0) return canon::kObjectNotReady;
    return fromResult(camera_->capturePreview(block));
}

canon::Error CanonCameraLayer::download(const CanonDirectoryItem& item, std::vector<uint8_t>& data) {
    if (!camera_) return canon::kNoSession;
    return fromResult(camera_->download(item.file, data));
}

canon::Error CanonCameraLayer::deleteDirectoryItem(const CanonDirectoryItem& item) {
    if (!camera_) return canon::kNoSession;
    return fromResult(camera_->remove(item.file));
}

canon::Error CanonCameraLayer::readSettings(std::vector<CameraSetting>& settings) {
    if (!camera_) return canon::kNoSession;
    return fromResult(camera_->readSettings(settings));
}

canon::Error CanonCameraLayer::changeSetting(const std::string& name, const std::string& value) {
    if (!camera_) return canon::kNoSession;
    return fromResult(camera_->changeSetting(name, value));
}

canon::Error CanonCameraLayer::fromResult(int result) const {
    // Non-negative results are success. Two codes are renamed, and every other negative libgphoto2
    // code passes through as is, in a form cameraReason reads directly.
    if (result >= GP_OK) return canon::kOk;
    if (result == GP_ERROR_CAMERA_BUSY) return canon::kDeviceBusy;
    // The code the maker's own interface gives a picture that failed for want of focus.
    if (result == kCameraFocusFailed) return canon::kAutofocusFailed;
    return result;
}

}  // namespace Vortiq
