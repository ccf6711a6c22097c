#pragma once
// The camera operations the Canon source is written against, shaped like the calls of a
// camera maker's SDK: an SDK to initialise, a camera list, a session, a live-view output
// property, live-view pictures that may not be ready yet, a take-picture command, an
// event handler for new directory items, item download and deletion. Every call returns a
// result code, 0 for success; the source keeps them as the error record. Beneath, the
// calls run on a TetheredCamera (libgphoto2, or a test double).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/camera/tethered_camera.h"

namespace Vortiq {

namespace canon {
using Error = int32_t;
// 0 is success; every other value is a failure. The layer's own codes are positive; the
// codes it passes on from libgphoto2 are negative.
inline constexpr Error kOk = 0;
inline constexpr Error kDeviceNotFound = 0x80;
inline constexpr Error kDeviceBusy = 0x81;
inline constexpr Error kNotInitialised = 0x82;
inline constexpr Error kNoSession = 0x83;
inline constexpr Error kObjectNotReady = 0xA102;
inline constexpr Error kAutofocusFailed = 0x8D01;  // 36097
// Live-view output device property and its bit for "to the computer".
inline constexpr uint32_t kPropertyLiveViewOutputDevice = 0x500;
inline constexpr uint32_t kLiveViewOutputComputer = 2;
inline constexpr uint32_t kCommandTakePicture = 0;
}  // namespace canon

// A new photo on the camera's card.
struct CanonDirectoryItem {
    CameraFileRef file;
    bool operator==(const CanonDirectoryItem&) const = default;
};

// Finds cameras and connects to one; the default goes through libgphoto2, with the port
// of Camera/Port in the settings file added to what libgphoto2 finds by itself.
struct CameraConnector {
    std::function<std::vector<CameraAddress>()> detect;
    std::function<std::unique_ptr<TetheredCamera>(const CameraAddress&)> connect;
};
CameraConnector gphotoConnector(const std::string& port, const std::string& model = {});
// Camera/Port and Camera/Model of the settings file.
CameraConnector gphotoConnectorFromSettings();

// Key-frame paths waiting for a photo, and photos the camera reported, in order: the n-th
// received item belongs to the n-th pending path. Shared by every Canon source on one layer.
struct CanonPhotoLists {
    std::mutex mutex;
    std::deque<std::string> pendingPaths;
    std::deque<CanonDirectoryItem> receivedItems;
};

class CanonCameraLayer {
public:
    using ItemHandler = std::function<canon::Error(const CanonDirectoryItem&)>;

    explicit CanonCameraLayer(CameraConnector connector);
    ~CanonCameraLayer();
    CanonCameraLayer(const CanonCameraLayer&) = delete;
    CanonCameraLayer& operator=(const CanonCameraLayer&) = delete;

    canon::Error initializeSdk();
    void terminateSdk();
    // The cameras connected now.
    canon::Error getCameraList(std::vector<CameraAddress>& cameras);
    canon::Error openSession(const CameraAddress& camera);
    void closeSession();
    bool hasSession() const { return camera_ != nullptr; }
    std::string cameraModel() const;

    void setObjectEventHandler(ItemHandler handler);
    // Delivers the camera's waiting new-item events to the handler, waiting at most
    // waitMs for the first one.
    canon::Error pumpEvents(int waitMs);

    canon::Error getPropertyData(uint32_t property, uint32_t& value);
    canon::Error setPropertyData(uint32_t property, uint32_t value);
    canon::Error sendCommand(uint32_t command, int32_t parameter);
    // One live-view picture (JPEG bytes) into the caller's block, which is reused.
    // kObjectNotReady while the output to the computer is off.
    canon::Error downloadEvfImage(std::vector<uint8_t>& block);
    canon::Error download(const CanonDirectoryItem& item, std::vector<uint8_t>& data);
    canon::Error deleteDirectoryItem(const CanonDirectoryItem& item);

    // The camera's own settings; kNoSession without a session.
    canon::Error readSettings(std::vector<CameraSetting>& settings);
    canon::Error changeSetting(const std::string& name, const std::string& value);

    CanonPhotoLists& photoLists() { return photoLists_; }

private:
    canon::Error fromResult(int result) const;

    CameraConnector connector_;
    bool initialised_ = false;
    std::unique_ptr<TetheredCamera> camera_;
    uint32_t liveViewOutput_ = 0;
    std::mutex handlerMutex_;
    ItemHandler handler_;
    CanonPhotoLists photoLists_;
};

}  // namespace Vortiq
