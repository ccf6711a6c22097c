#pragma once
// The camera calls the Nikon source is written against, shaped like a camera maker's
// module interface: a module per camera model (the model table), opened once; a source
// object (the camera) with capabilities read, set and started by id; items (photos) that
// appear as children of the source; and a data procedure that receives an item's data in
// blocks. Every call returns a result code, 0 for success. The live-view capability
// returns the model's header bytes before the JPEG picture, as the camera sends it.
// Beneath, the calls run on a TetheredCamera (libgphoto2, or a test double).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/camera/canon_camera_layer.h"
#include "devices/camera/tethered_camera.h"

namespace Vortiq {

namespace nikon {
using Result = int32_t;
inline constexpr Result kOk = 0;
// The layer's own failures are positive; libgphoto2's are passed on negative.
inline constexpr Result kNotOpen = 0x100;
inline constexpr Result kNoSource = 0x101;
inline constexpr Result kUnsupportedCapability = 0x102;
inline constexpr Result kItemNotFound = 0x103;
inline constexpr Result kNotJpeg = 0x104;
inline constexpr Result kOutOfMemory = 0x105;

inline constexpr uint32_t kCapChildren = 7;
inline constexpr uint32_t kCapDataTypes = 12;
inline constexpr uint32_t kCapCapture = 17;
inline constexpr uint32_t kCapAcquire = 20;
inline constexpr uint32_t kCapModuleMode = 0x8101;
inline constexpr uint32_t kCapCameraState = 0x81D7;
inline constexpr uint32_t kCapLiveViewStatus = 0x823E;
inline constexpr uint32_t kCapLiveViewImage = 0x8247;

// Data types of an item's data.
inline constexpr uint32_t kDataFile = 1;
inline constexpr uint32_t kDataJpeg = 2;
inline constexpr uint32_t kDataMovie = 4;
}  // namespace nikon

// One row of the model table: the model, its module file and its live-view header size.
struct NikonModel {
    std::string_view name;
    std::string_view moduleFile;
    int32_t headerSize;
};
const std::array<NikonModel, 13>& nikonModels();

class NikonCameraLayer {
public:
    // Called with each block of an item's data: the block, its offset, the total size and
    // the data types. Returns a result; a failure ends the acquisition with it.
    using DataProc = std::function<nikon::Result(const uint8_t* data, size_t size, size_t offset, size_t total,
                                                 uint32_t types)>;

    explicit NikonCameraLayer(CameraConnector connector);
    ~NikonCameraLayer();
    NikonCameraLayer(const NikonCameraLayer&) = delete;
    NikonCameraLayer& operator=(const NikonCameraLayer&) = delete;

    // Loads the model's module (the model decides the live-view header).
    nikon::Result openModule(const NikonModel& model);
    void closeModule();
    bool moduleOpen() const { return moduleOpen_; }
    // The module's source objects: one id per camera connected.
    nikon::Result sourceIds(std::vector<uint32_t>& ids);
    nikon::Result openSource(uint32_t id);
    bool sourceOpen() const { return camera_ != nullptr; }
    std::string cameraModel() const;

    nikon::Result capGet(uint32_t capability, int32_t& value);
    nikon::Result capSet(uint32_t capability, int32_t value);
    nikon::Result capGetArray(uint32_t capability, std::vector<uint8_t>& array);
    nikon::Result capStart(uint32_t capability);
    // The source's children (item ids, oldest first).
    nikon::Result children(std::vector<uint32_t>& items);
    // The data types of an item.
    nikon::Result itemDataTypes(uint32_t item, uint32_t& types);
    // Starts acquiring the item's image data through the data procedure.
    nikon::Result acquire(uint32_t item, const DataProc& proc);
    nikon::Result deleteItem(uint32_t item);

    nikon::Result readSettings(std::vector<CameraSetting>& settings);
    nikon::Result changeSetting(const std::string& name, const std::string& value);

private:
    nikon::Result fromResult(int result) const;
    nikon::Result refreshItems();

    CameraConnector connector_;
    bool moduleOpen_ = false;
    int32_t headerSize_ = 0;
    std::vector<CameraAddress> sources_;
    std::unique_ptr<TetheredCamera> camera_;
    int32_t liveView_ = 0;
    int32_t moduleMode_ = 0;
    // Item ids are handed out in the order the files appear, and kept for the session.
    // Photos are taken and transferred beside the live view, so the items are guarded.
    std::mutex itemsMutex_;
    std::map<uint32_t, CameraFileRef> items_;
    uint32_t nextItemId_ = 1;
};

}  // namespace Vortiq
