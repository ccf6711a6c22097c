/*
 * Presents a tethered camera as a module, numbered sources and numbered items. openModule records
 * the live-view header size for a model, sourceIds detects cameras and numbers them from 1, and
 * openSource connects to one, opens it and indexes the files on its card as items. Live view,
 * capture, download, deletion and settings go to the TetheredCamera. items_ maps each item id to a
 * file reference under itemsMutex_, and ids come from a counter that only grows. The calls must
 * come in the order openModule, sourceIds, openSource. closeModule drops the camera, sources,
 * items and live-view state.
 */
#include "devices/camera/nikon_camera_layer.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <algorithm>

namespace Vortiq {

const std::array<NikonModel, 13>& nikonModels() {
    // Each entry pairs a model name with a file name and a header size. Of these, the layer itself
    // uses only the header size, through openModule.
    static constexpr std::array<NikonModel, 13> models = {{
        {"D3", "Type0001.md3", 128},
        {"D3S", "Type0001.md3", 128},
        {"D3X", "Type0002.md3", 64},
        {"D4", "Type0007.md3", 384},
        {"D90", "Type0003.md3", 128},
        {"D300", "Type0001.md3", 64},
        {"D300S", "Type0001.md3", 64},
        {"D700", "Type0001.md3", 64},
        {"D800", "Type0006.md3", 384},
        {"D800E", "Type0006.md3", 384},
        {"D5000", "Type0003.md3", 128},
        {"D5100", "Type0005.md3", 384},
        {"D7000", "Type0004.md3", 384},
    }};
    return models;
}

NikonCameraLayer::NikonCameraLayer(CameraConnector connector) : connector_(std::move(connector)) {}

NikonCameraLayer::~NikonCameraLayer() { closeModule(); }

// Only records the header size and marks the module open; the camera is not contacted.
nikon::Result NikonCameraLayer::openModule(const NikonModel& model) {
    headerSize_ = model.headerSize;
    moduleOpen_ = true;
    return nikon::kOk;
}

// The source list is forgotten too, so sourceIds must run again before openSource. nextItemId_ is
// not reset here.
void NikonCameraLayer::closeModule() {
    if (camera_) camera_->close();
    camera_.reset();
    items_.clear();
    sources_.clear();
    liveView_ = 0;
    moduleOpen_ = false;
}

nikon::Result NikonCameraLayer::sourceIds(std::vector<uint32_t>& ids) {
    if (!moduleOpen_) return nikon::kNotOpen;
    sources_ = connector_.detect();
    ids.clear();
    // Ids are 1-based positions in sources_. With two cameras the ids are 1 and 2, and
    // openSource(2) connects to sources_[1]. Each call detects again and may renumber.
    for (uint32_t i = 0; i < sources_.size(); ++i) ids.push_back(i + 1);
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::openSource(uint32_t id) {
    if (!moduleOpen_) return nikon::kNotOpen;
    // With a camera already open, the call succeeds whatever id is given.
    if (camera_) return nikon::kOk;
    if (id == 0 || id > sources_.size()) return nikon::kNoSource;
    std::unique_ptr<TetheredCamera> camera = connector_.connect(sources_[id - 1]);
    if (!camera) return nikon::kNoSource;
    if (const int result = camera->open(); result < GP_OK) return fromResult(result);
    camera_ = std::move(camera);
    items_.clear();
    // Indexing the card right away gives the card's files item ids before any capture.
    return refreshItems();
}

std::string NikonCameraLayer::cameraModel() const { return camera_ ? camera_->address().model : std::string(); }

nikon::Result NikonCameraLayer::capGet(uint32_t capability, int32_t& value) {
    if (!camera_) return nikon::kNoSource;
    switch (capability) {
        case nikon::kCapCameraState: value = 0; return nikon::kOk;
        case nikon::kCapLiveViewStatus: value = liveView_; return nikon::kOk;
        case nikon::kCapModuleMode: value = moduleMode_; return nikon::kOk;
        default: return nikon::kUnsupportedCapability;
    }
}

nikon::Result NikonCameraLayer::capSet(uint32_t capability, int32_t value) {
    if (capability == nikon::kCapModuleMode) {
        if (!moduleOpen_) return nikon::kNotOpen;
        moduleMode_ = value;
        return nikon::kOk;
    }
    if (!camera_) return nikon::kNoSource;
    if (capability != nikon::kCapLiveViewStatus) return nikon::kUnsupportedCapability;
    // The live-view status is only stored; capGetArray checks it before asking for a picture.
    liveView_ = value;
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::capGetArray(uint32_t capability, std::vector<uint8_t>& array) {
    if (!camera_) return nikon::kNoSource;
    if (capability != nikon::kCapLiveViewImage) return nikon::kUnsupportedCapability;
    if (liveView_ == 0) return nikon::kUnsupportedCapability;
    std::vector<uint8_t> picture;
    if (const int result = camera_->capturePreview(picture); result < GP_OK) return fromResult(result);
    // The camera's header (picture and focus information) precedes the JPEG data.
    array.assign(static_cast<size_t>(headerSize_), 0);
    array.insert(array.end(), picture.begin(), picture.end());
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::capStart(uint32_t capability) {
    if (!camera_) return nikon::kNoSource;
    if (capability != nikon::kCapCapture) return nikon::kUnsupportedCapability;
    CameraFileRef photo;
    if (const int result = camera_->capture(photo); result < GP_OK) return fromResult(result);
    std::lock_guard lock(itemsMutex_);
    // The new photo gets the next id. Ids are never reused, because the counter only grows.
    items_.emplace(nextItemId_++, photo);
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::children(std::vector<uint32_t>& items) {
    if (!camera_) return nikon::kNoSource;
    items.clear();
    std::lock_guard lock(itemsMutex_);
    for (const auto& [id, file] : items_) items.push_back(id);
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::itemDataTypes(uint32_t item, uint32_t& types) {
    std::unique_lock lock(itemsMutex_);
    auto it = items_.find(item);
    if (it == items_.end()) return nikon::kItemNotFound;
    std::string name = it->second.name;
    lock.unlock();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The extension is compared in upper case, so "dsc_1.mov" counts as a movie.
    const bool movie = name.ends_with(".MOV") || name.ends_with(".MP4") || name.ends_with(".AVI");
    types = nikon::kDataFile | (movie ? nikon::kDataMovie : 0u);
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::acquire(uint32_t item, const DataProc& proc) {
    if (!camera_) return nikon::kNoSource;
    std::unique_lock lock(itemsMutex_);
    auto it = items_.find(item);
    if (it == items_.end()) return nikon::kItemNotFound;
    const CameraFileRef file = it->second;
    lock.unlock();
    std::vector<uint8_t> data;
    if (const int result = camera_->download(file, data); result < GP_OK) return fromResult(result);
    // A JPEG is recognised by its first three bytes, and only when the data is longer than 3
    // bytes.
    const bool jpeg = data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    const uint32_t types = nikon::kDataFile | (jpeg ? nikon::kDataJpeg : 0u);
    // Blocks of the size a camera's transfer uses.
    constexpr size_t kBlock = 1 << 20;
    // A 2.5 MiB file goes to proc as blocks of 1 MiB, 1 MiB and 0.5 MiB at offsets 0, 1048576 and
    // 2097152. Empty data still gets one call of size 0. A proc result other than kOk stops the
    // loop and is returned.
    for (size_t offset = 0; offset < data.size() || offset == 0; offset += kBlock) {
        const size_t size = std::min(kBlock, data.size() - offset);
        if (nikon::Result r = proc(data.data() + offset, size, offset, data.size(), types); r != nikon::kOk) return r;
        if (data.empty()) break;
    }
    return nikon::kOk;
}

nikon::Result NikonCameraLayer::deleteItem(uint32_t item) {
    if (!camera_) return nikon::kNoSource;
    std::lock_guard lock(itemsMutex_);
    auto it = items_.find(item);
    if (it == items_.end()) return nikon::kItemNotFound;
    const int result = camera_->remove(it->second);
    // The item leaves the index even when removal on the camera fails; that failure is still
    // returned.
    items_.erase(it);
    return fromResult(result);
}

nikon::Result NikonCameraLayer::readSettings(std::vector<CameraSetting>& settings) {
    if (!camera_) return nikon::kNoSource;
    return fromResult(camera_->readSettings(settings));
}

nikon::Result NikonCameraLayer::changeSetting(const std::string& name, const std::string& value) {
    if (!camera_) return nikon::kNoSource;
    return fromResult(camera_->changeSetting(name, value));
}

nikon::Result NikonCameraLayer::refreshItems() {
    std::vector<CameraFileRef> files;
    if (const int result = camera_->listFiles(files); result < GP_OK) return fromResult(result);
    std::lock_guard lock(itemsMutex_);
    for (const CameraFileRef& file : files) {
        // A file already indexed keeps its id; only unseen files get new ones.
        const bool known = std::any_of(items_.begin(), items_.end(), [&](const auto& entry) { return entry.second == file; });
        if (!known) items_.emplace(nextItemId_++, file);
    }
    return nikon::kOk;
}

// Any non-negative libgphoto2 result is kOk. Negative codes pass through unchanged as the layer's
// result.
nikon::Result NikonCameraLayer::fromResult(int result) const { return result >= GP_OK ? nikon::kOk : result; }

}  // namespace Vortiq
