#include "devices/canon_video_source.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codecs/picture_codecs.h"
#include "core/string_table.h"
#include "devices/camera/camera_failure_text.h"

namespace Vortiq {
namespace {

constexpr int kCanonName = 194;
constexpr int kOpenFailureText = 195;
constexpr int kTooFewPhotosAdvice = 180;
constexpr int kDefaultTimeOutPolls = 5000;
// How long finishing the downloads listens for photos still on their way from the camera.
constexpr int kArrivalWaitMs = 300;

bool isJpeg(const std::vector<uint8_t>& data) {
    return data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Writes the whole file or nothing: a half-written key frame must not look like a photo.
bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) {
            std::error_code code;
            std::filesystem::remove(temporary, code);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) std::filesystem::remove(temporary, code);
    return !code;
}

}  // namespace

CanonVideoSource::CanonVideoSource(std::shared_ptr<CanonCameraLayer> layer, rotalux::Clock& clock)
    : VideoSource(kCanonDeviceId, clock), layer_(std::move(layer)),
      timeOutPolls_(settings_.getInt("VideoInput", "TimeOut", kDefaultTimeOutPolls)) {
    open();
}

CanonVideoSource::~CanonVideoSource() { close(); }

std::string CanonVideoSource::openFailureHint() { return rotalux::loadString(kOpenFailureText); }

std::string CanonVideoSource::tooFewPicturesAdvice() { return rotalux::loadString(kTooFewPhotosAdvice); }

bool CanonVideoSource::fail(const char* step, canon::Error code) {
    // The first failure since the last successful open names the step for the user; the
    // steps that fail because of it (a ready test, a wrapping step) only add a code.
    {
        std::lock_guard lock(failureMutex_);
        if (lastStep_.empty()) lastStep_ = step;
        if (lastCode_ == 0) lastCode_ = code;
    }
    settings_.setVideoSourceErrorType(step);
    if (code != 0) settings_.setInt("VideoSource", "Error", code);
    return false;
}

std::string CanonVideoSource::lastFailure() const {
    std::lock_guard lock(failureMutex_);
    if (lastStep_.empty()) return {};
    return cameraFailureText(cameraModel_.empty() ? rotalux::loadString(kCanonName) : cameraModel_, lastStep_, lastCode_);
}

bool CanonVideoSource::initialise() {
    if (canon::Error code = layer_->initializeSdk(); code != canon::kOk) return fail("EdsInitializeSDK", code);
    return true;
}

bool CanonVideoSource::open() {
    lastGrabResult_ = false;
    forgetFailure();
    if (!initialise()) return false;
    std::vector<CameraAddress> cameras;
    if (canon::Error code = layer_->getCameraList(cameras); code != canon::kOk) return fail("EdsGetCameraList", code);
    if (cameras.empty()) return fail("EdsGetCameraListCount0");
    camera_ = cameras.front();
    cameraModel_ = camera_.model;
    hasCamera_ = true;
    layer_->setObjectEventHandler([this](const CanonDirectoryItem& item) { return onItem(item); });
    if (canon::Error code = layer_->openSession(camera_); code != canon::kOk) return fail("EdsOpenSession", code);
    uint32_t output = 0;
    if (canon::Error code = layer_->getPropertyData(canon::kPropertyLiveViewOutputDevice, output); code != canon::kOk)
        return fail("StartCaptureEdsGetPropertyData", code);
    if (canon::Error code = layer_->setPropertyData(canon::kPropertyLiveViewOutputDevice,
                                                    output | canon::kLiveViewOutputComputer);
        code != canon::kOk)
        return fail("StartCaptureEdsSetPropertyData", code);
    if (!grabFrame()) return false;
    emptyLists();
    photoWidth_ = 0;
    photoHeight_ = 0;
    forgetFailure();
    state_ = 1;
    return true;
}

bool CanonVideoSource::isReady() {
    if (!hasCamera_ || !layer_->hasSession()) return fail("IsDeviceSetupmpCameraNULL");
    if (width_ == 0 || height_ == 0) return fail("IsDeviceSetupmpmirLiveViewSize0");
    return lastGrabResult_;
}

void CanonVideoSource::close() {
    block_.clear();
    block_.shrink_to_fit();
    if (layer_->hasSession()) {
        emptyLists();
        uint32_t output = 0;
        if (layer_->getPropertyData(canon::kPropertyLiveViewOutputDevice, output) == canon::kOk)
            layer_->setPropertyData(canon::kPropertyLiveViewOutputDevice, output & ~canon::kLiveViewOutputComputer);
    }
    layer_->setObjectEventHandler(nullptr);
    layer_->closeSession();
    layer_->terminateSdk();
    hasCamera_ = false;
    lastGrabResult_ = false;
}

bool CanonVideoSource::deviceName(std::string& name) {
    name = rotalux::loadString(kCanonName);
    return true;
}

std::pair<int32_t, int32_t> CanonVideoSource::frameSize() {
    if (keyFrameMode_ != 1) return {width_, height_};
    if (photoSizeKnown()) return {photoWidth_, photoHeight_};
    CanonPhotoLists& lists = layer_->photoLists();
    std::unique_lock lock(lists.mutex);
    if (lists.receivedItems.empty() || lists.pendingPaths.empty()) return {0, 0};
    const CanonDirectoryItem item = lists.receivedItems.front();
    const std::string path = lists.pendingPaths.front();
    lock.unlock();
    if (!downloadTo(item, path)) return {0, 0};
    return {photoWidth_, photoHeight_};
}

bool CanonVideoSource::grabFrame() {
    forgetFailure();
    lastGrabResult_ = grab();
    return lastGrabResult_;
}

bool CanonVideoSource::grab() {
    if (!layer_->hasSession()) return fail("EdsDownloadEvfImage", canon::kNoSession);
    canon::Error code = layer_->downloadEvfImage(block_);
    for (int32_t polls = 0; code == canon::kObjectNotReady; code = layer_->downloadEvfImage(block_)) {
        if (++polls > timeOutPolls_) {
            fail("TimeOut");
            return recordError(kErrorNoFrame);
        }
        clock().sleepMs(1);
    }
    if (code != canon::kOk) return fail("EdsDownloadEvfImage", code);
    // New photos are reported between two live-view pictures, as the camera's events
    // would arrive between two calls on its thread; the wait is nil, so the grab never
    // waits for a photo.
    if (canon::Error events = layer_->pumpEvents(0); events != canon::kOk) return fail("EdsDownloadEvfImage", events);
    if (block_.empty()) {
        fail("EdsGetLength");
        return fail("GetImageFromStream", kErrorCameraRead);
    }
    rotalux::codecs::LoadResult decoded = rotalux::codecs::loadPictureFromMemory(block_.data(), block_.size(), decoded_);
    if (!decoded) {
        fail("CImageLoad");
        return fail("GetImageFromStream", kErrorCameraRead);
    }
    width_ = decoded_.width;
    height_ = decoded_.height;
    rotalux::copy(decoded_, beginFrame());
    return finishFrame();
}

bool CanonVideoSource::savePicture(const std::string& path) {
    forgetFailure();
    if (keyFrameMode_ != 1) return saveCurrentFrame(path);
    CanonPhotoLists& lists = layer_->photoLists();
    {
        std::lock_guard lock(lists.mutex);
        lists.pendingPaths.push_back(path);
    }
    if (canon::Error code = layer_->sendCommand(canon::kCommandTakePicture, 0); code != canon::kOk) {
        // No photo will come for this path; left in the list it would shift every later
        // photo onto the key frame before its own.
        std::lock_guard lock(lists.mutex);
        if (!lists.pendingPaths.empty() && lists.pendingPaths.back() == path) lists.pendingPaths.pop_back();
        return fail("EdsSendCommandTakePicture", code);
    }
    return true;
}

canon::Error CanonVideoSource::onItem(const CanonDirectoryItem& item) {
    CanonPhotoLists& lists = layer_->photoLists();
    {
        std::lock_guard lock(lists.mutex);
        if (lists.receivedItems.size() < lists.pendingPaths.size()) {
            lists.receivedItems.push_back(item);
            return canon::kOk;
        }
    }
    // A photo nobody asked for (the shutter pressed by hand): it would otherwise be taken
    // for the next key frame's photo.
    layer_->deleteDirectoryItem(item);
    return canon::kOk;
}

int CanonVideoSource::completePictures() {
    forgetFailure();
    if (keyFrameMode_ != 1) return 0;
    CanonPhotoLists& lists = layer_->photoLists();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kArrivalWaitMs);
    while (layer_->hasSession() && receivedItemCount() < pendingPathCount()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || layer_->pumpEvents(static_cast<int>(left.count())) != canon::kOk) break;
    }
    {
        std::lock_guard lock(lists.mutex);
        if (lists.receivedItems.empty() && !lists.pendingPaths.empty()) return 1;
        if (lists.receivedItems.size() < lists.pendingPaths.size()) return 2;
    }
    if (!downloadReceived()) return 1;
    // A key frame asked for a photo while the others were downloading: not done yet.
    std::lock_guard lock(lists.mutex);
    return lists.pendingPaths.empty() ? 0 : 2;
}

int CanonVideoSource::downloadArrivedPictures() {
    forgetFailure();
    if (keyFrameMode_ != 1) return 0;
    return downloadReceived() ? 0 : 1;
}

bool CanonVideoSource::downloadReceived() {
    CanonPhotoLists& lists = layer_->photoLists();
    std::unique_lock lock(lists.mutex);
    while (!lists.receivedItems.empty() && !lists.pendingPaths.empty()) {
        const CanonDirectoryItem item = lists.receivedItems.front();
        const std::string path = lists.pendingPaths.front();
        lock.unlock();
        if (!downloadTo(item, path)) return false;
        layer_->deleteDirectoryItem(item);
        lock.lock();
        // Done pairs leave the lists at once, so a retry after a later failure does not
        // ask the card again for photos it no longer has.
        if (!lists.receivedItems.empty() && lists.receivedItems.front() == item) {
            lists.receivedItems.pop_front();
            lists.pendingPaths.pop_front();
        }
    }
    return true;
}

bool CanonVideoSource::downloadTo(const CanonDirectoryItem& item, const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::remove(path, error)) return fail("DownloadTarget");
    std::vector<uint8_t> data;
    if (canon::Error code = layer_->download(item, data); code != canon::kOk) return fail("EdsDownload", code);
    // A RAW photo would land in a ".JPG" key frame that nothing can read.
    if (!isJpeg(data)) return fail("CImageLoad", kErrorCameraRead);
    if (!writeFile(path, data)) return fail("EdsCreateFileStream");
    if (!photoSizeKnown()) {
        rotalux::RgbImage photo;
        if (!rotalux::codecs::loadPicture(path, photo)) return fail("CImageLoad", kErrorCameraRead);
        photoHeight_ = photo.height;
        photoWidth_ = photo.width;
    }
    return true;
}

// Photos not downloaded yet stay on the card: they are the user's photos of key frames, and
// deleting them when the camera closes (its settings, a new device) would lose them for good.
void CanonVideoSource::emptyLists() {
    CanonPhotoLists& lists = layer_->photoLists();
    std::lock_guard lock(lists.mutex);
    lists.receivedItems.clear();
    lists.pendingPaths.clear();
}

void CanonVideoSource::discardPendingPictures() { emptyLists(); }

size_t CanonVideoSource::pendingPathCount() const {
    std::lock_guard lock(layer_->photoLists().mutex);
    return layer_->photoLists().pendingPaths.size();
}

size_t CanonVideoSource::receivedItemCount() const {
    std::lock_guard lock(layer_->photoLists().mutex);
    return layer_->photoLists().receivedItems.size();
}

std::string CanonVideoSource::showDeviceSettings() {
    initialise();
    std::vector<CameraAddress> cameras;
    if (layer_->getCameraList(cameras) != canon::kOk || cameras.empty()) return rotalux::loadString(kOpenFailureText);
    // The settings need the camera to themselves; the caller opens the source again.
    close();
    if (settingsHandler_) settingsHandler_(cameras.front());
    return {};
}

void CanonVideoSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    sizes.assign(1, {width_, height_});
}

}  // namespace Vortiq
