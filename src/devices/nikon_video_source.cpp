/*
 * Drives a Nikon camera through NikonCameraLayer as a frame source. Live-view pictures, with the
 * model's header bytes stripped, become the engine's frames. In photo mode (keyFrameMode_ 1, the
 * default here) each saved key frame queues its path for a background thread, which releases the
 * shutter, waits for the new item and acquires its JPEG into that file. Callers and the transfer
 * thread share transferMutex_, transferChanged_, the queue, the busy flag and the first transfer
 * failure, and transferFailed() hands that failure to fail() on the calling thread. open() and
 * close() both start with stopTransfers(), which lets every queued photo be taken before the
 * thread ends.
 */
#include "devices/nikon_video_source.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "codecs/picture_codecs.h"
#include "core/string_table.h"
#include "devices/camera/camera_failure_text.h"

namespace Vortiq {
namespace {

constexpr int kNikonName = 10000;
constexpr int kOpenFailureText = 10001;
constexpr int kTooFewPhotosAdvice = 180;
// Pause between two looks at the source's children; the loop makes 101 looks and 100 pauses, so a
// photo gets about ten seconds to appear.
constexpr uint32_t kPollMs = 100;
// A photo that has not appeared on the card after this many polls is not coming.
constexpr int kNewItemPolls = 100;
// How long saving waits for photos on their way before it says they are still arriving.
constexpr int kArrivalWaitMs = 300;

}  // namespace

NikonVideoSource::NikonVideoSource(const NikonModel& model, std::shared_ptr<NikonCameraLayer> layer, rotalux::Clock& clock)
    : VideoSource(kNikonDeviceId, clock), model_(model), layer_(std::move(layer)) {
    // Photo recording unless changed later; open() runs at once, and a failure is kept for
    // lastFailure() rather than thrown.
    keyFrameMode_ = 1;
    open();
}

NikonVideoSource::~NikonVideoSource() { close(); }

std::string NikonVideoSource::openFailureHint() { return rotalux::loadString(kOpenFailureText); }

std::string NikonVideoSource::tooFewPicturesAdvice() { return rotalux::loadString(kTooFewPhotosAdvice); }

bool NikonVideoSource::fail(const char* step, int32_t code) {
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

std::string NikonVideoSource::lastFailure() const {
    std::lock_guard lock(failureMutex_);
    if (lastStep_.empty()) return {};
    const std::string camera =
        cameraModel_.empty() ? rotalux::loadString(kNikonName) + " " + std::string(model_.name) : cameraModel_;
    return cameraFailureText(camera, lastStep_, lastCode_);
}

bool NikonVideoSource::open() {
    // Queued photos are finished first, so no transfer thread is using the camera while the module
    // and source are reopened.
    stopTransfers();
    lastGrabResult_ = false;
    forgetFailure();
    if (!moduleOpened_) {
        if (nikon::Result r = layer_->openModule(model_); r != nikon::kOk) return fail("LoadModule", r);
        if (nikon::Result r = layer_->capSet(nikon::kCapModuleMode, 1); r != nikon::kOk)
            return fail("Command_CapSet_kNkMAIDCapability_ModuleMode", r);
        moduleOpened_ = true;
    }
    std::vector<uint32_t> sources;
    if (nikon::Result r = layer_->sourceIds(sources); r != nikon::kOk) return fail("Command_CapGetArray", r);
    // An empty list means no camera is connected, which is told apart from a failed enumeration by
    // its own step name.
    if (sources.empty()) return fail("stEnum.ulElements0");
    if (nikon::Result r = layer_->openSource(sources.front()); r != nikon::kOk) return fail("Command_Open", r);
    cameraModel_ = layer_->cameraModel();
    int32_t state = 0;
    if (nikon::Result r = layer_->capGet(nikon::kCapCameraState, state); r != nikon::kOk) return fail("Command_CapGet", r);
    if (nikon::Result r = layer_->capSet(nikon::kCapLiveViewStatus, 1); r != nikon::kOk) return fail("Command_CapSet", r);
    // The photo size is learnt again from the first photo after each open.
    photoWidth_ = photoHeight_ = 0;
    if (!grabFrame()) return false;
    forgetFailure();
    state_ = 1;
    return true;
}

bool NikonVideoSource::isReady() {
    if (!layer_->sourceOpen()) return fail("IsDeviceSetupmpCameraNULL");
    if (width_ == 0 || height_ == 0) return fail("IsDeviceSetupmpmirLiveViewSize0");
    return lastGrabResult_;
}

void NikonVideoSource::close() {
    stopTransfers();
    // Live view is switched off only when a source is open; the module is closed either way.
    if (layer_->sourceOpen()) layer_->capSet(nikon::kCapLiveViewStatus, 0);
    layer_->closeModule();
    moduleOpened_ = false;
    lastGrabResult_ = false;
    block_ = {};
    decoded_ = {};
}

bool NikonVideoSource::deviceName(std::string& name) {
    name = rotalux::loadString(kNikonName);
    return true;
}

std::pair<int32_t, int32_t> NikonVideoSource::frameSize() {
    // In photo mode the key frames are photos, so the size stays 0×0 until the first photo reaches
    // disk.
    if (keyFrameMode_ == 1) return {photoWidth_, photoHeight_};
    return {width_, height_};
}

bool NikonVideoSource::grabFrame() {
    forgetFailure();
    // A transfer failure stays set until stopTransfers(), so every grab fails with the photo's
    // step and code until the source is reopened.
    if (transferFailed()) return lastGrabResult_ = false;
    // The live view goes on after photos: the engine measures the turn by comparing each
    // frame with the first, which only works between pictures of one kind.
    lastGrabResult_ = grabLiveView();
    return lastGrabResult_;
}

bool NikonVideoSource::grabLiveView() {
    if (nikon::Result r = layer_->capGetArray(nikon::kCapLiveViewImage, block_); r != nikon::kOk)
        return fail("GetArrayCapability", r);
    // Example: a 10000-byte block with a 512-byte header decodes 9488 bytes from offset 512; a
    // block no longer than the header fails with that length (0 or negative) as its code.
    const int64_t length = static_cast<int64_t>(block_.size()) - model_.headerSize;
    if (length <= 0) return fail("fileZize", static_cast<int32_t>(length));
    if (!rotalux::codecs::loadPictureFromMemory(block_.data() + model_.headerSize, static_cast<size_t>(length), decoded_))
        return fail("CImageLoad", kErrorCameraRead);
    width_ = decoded_.width;
    height_ = decoded_.height;
    rotalux::copy(decoded_, beginFrame());
    return finishFrame();
}

bool NikonVideoSource::savePicture(const std::string& path) {
    forgetFailure();
    if (keyFrameMode_ != 1) return saveCurrentFrame(path);
    if (transferFailed()) return false;
    std::lock_guard lock(transferMutex_);
    // The thread starts with the first photo, and again after stopTransfers() has joined the
    // previous one; clearing the stop flag keeps the new thread's wait from ending at once.
    if (!transferThread_.joinable()) {
        stopTransfers_ = false;
        transferThread_ = std::thread([this] { transferPhotos(); });
    }
    // Returns before the photo is taken; completePictures() reports on it later.
    transferQueue_.push_back(path);
    transferChanged_.notify_all();
    return true;
}

void NikonVideoSource::transferPhotos() {
    std::unique_lock lock(transferMutex_);
    while (true) {
        transferChanged_.wait(lock, [this] { return stopTransfers_ || !transferQueue_.empty(); });
        // Photos already asked for are still taken when the source closes: they belong to
        // key frames the user has.
        if (transferQueue_.empty()) return;
        const std::string path = transferQueue_.front();
        transferQueue_.pop_front();
        // Busy covers a photo that has left the queue but is still being taken, so an empty queue
        // alone is not read as done.
        transferBusy_ = true;
        const bool failedBefore = hasTransferFailure_;
        lock.unlock();
        std::string step;
        int32_t code = 0;
        // After a failure the camera is not asked again; the paths left get no photo.
        const bool taken = !failedBefore && takePhoto(path, step, code);
        lock.lock();
        transferBusy_ = false;
        // Only the first failure is kept; paths skipped after it do not overwrite it.
        if (!taken && !failedBefore) {
            hasTransferFailure_ = true;
            transferStep_ = step;
            transferCode_ = code;
        }
        // Wakes completePictures(), which waits on the same condition.
        transferChanged_.notify_all();
    }
}

void NikonVideoSource::stopTransfers() {
    {
        std::lock_guard lock(transferMutex_);
        stopTransfers_ = true;
        transferChanged_.notify_all();
    }
    // The thread returns only with an empty queue, so this join waits until every queued photo has
    // been taken or skipped.
    if (transferThread_.joinable()) transferThread_.join();
    std::lock_guard lock(transferMutex_);
    // Resetting the failure lets the next session grab and save again.
    transferQueue_.clear();
    hasTransferFailure_ = false;
    stopTransfers_ = false;
}

bool NikonVideoSource::transferFailed() {
    std::string step;
    int32_t code = 0;
    {
        std::lock_guard lock(transferMutex_);
        if (!hasTransferFailure_) return false;
        step = transferStep_;
        code = transferCode_;
    }
    // Called outside transferMutex_, since fail() takes failureMutex_ and writes the settings.
    fail(step.c_str(), code);
    return true;
}

int NikonVideoSource::completePictures() {
    if (keyFrameMode_ != 1) return 0;
    forgetFailure();
    std::unique_lock lock(transferMutex_);
    // Waits at most kArrivalWaitMs. Returns 1 when a failure is recorded, 0 when the queue is
    // empty and no photo is in progress, and 2 while photos are still on their way.
    transferChanged_.wait_for(lock, std::chrono::milliseconds(kArrivalWaitMs),
                              [this] { return hasTransferFailure_ || (transferQueue_.empty() && !transferBusy_); });
    if (hasTransferFailure_) {
        lock.unlock();
        transferFailed();
        return 1;
    }
    return transferQueue_.empty() && !transferBusy_ ? 0 : 2;
}

// Runs on the transfer thread: failures come back as the step and code, and the calling
// thread records them.
bool NikonVideoSource::takePhoto(const std::string& path, std::string& step, int32_t& code) {
    auto failed = [&](const char* failedStep, int32_t failedCode = 0) {
        step = failedStep;
        code = failedCode;
        return false;
    };
    std::vector<uint32_t> items;
    if (nikon::Result r = layer_->children(items); r != nikon::kOk) return failed("Command_CapGetArray", r);
    // Item ids start at 1, so 0 means no item; with an empty card, any child that appears counts
    // as new.
    const uint32_t lastBefore = items.empty() ? 0 : items.back();
    if (nikon::Result r = layer_->capStart(nikon::kCapCapture); r != nikon::kOk) return failed("Command_CapStart", r);
    uint32_t item = 0;
    for (int polls = 0; item == 0; ++polls) {
        if (nikon::Result r = layer_->children(items); r != nikon::kOk) return failed("Command_CapGetArray", r);
        // The new photo shows up as a newest child different from the newest one before the
        // capture.
        if (!items.empty() && items.back() != lastBefore) item = items.back();
        if (item != 0) break;
        if (polls >= kNewItemPolls) return failed("Command_CapStart", kErrorCameraRead);
        clock().sleepMs(kPollMs);
    }
    std::error_code error;
    // The old file goes first, so a failed transfer leaves no earlier photo under this key frame's
    // name.
    if (std::filesystem::exists(path, error) && !std::filesystem::remove(path, error)) return failed("DeleteTargetFile");
    uint32_t types = 0;
    if (nikon::Result r = layer_->itemDataTypes(item, types); r != nikon::kOk) return failed("GetCapInfo", r);
    if (types & nikon::kDataMovie) return failed("pCapInfoulType");  // a movie is not a key frame

    std::vector<uint8_t> buffer;
    auto dataProc = [&](const uint8_t* data, size_t size, size_t offset, size_t total, uint32_t dataTypes) {
        if ((dataTypes & nikon::kDataJpeg) == 0) return nikon::kNotJpeg;  // a RAW photo is refused
        // The buffer takes the total size from the first block. Example: with a total of 5000, a
        // 1000-byte block at offset 4500 gives 5500 > 5000 and returns kOutOfMemory, which ends
        // the acquisition.
        if (buffer.size() != total) buffer.resize(total);
        if (offset + size > total) return nikon::kOutOfMemory;
        std::copy(data, data + size, buffer.begin() + static_cast<ptrdiff_t>(offset));
        return nikon::kOk;
    };
    if (nikon::Result r = layer_->acquire(item, dataProc); r != nikon::kOk) return failed("Command_CapStart_Acquire", r);
    {
        // Written straight to the key-frame path with no temporary file; a failed flush is
        // reported as kErrorSavePicture.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        if (!out.flush()) return failed("WriteFile", kErrorSavePicture);
    }
    if (!learnPhotoSize(path)) return failed("CImageLoad", kErrorCameraRead);
    return true;
}

bool NikonVideoSource::learnPhotoSize(const std::string& path) {
    // Only the first photo since open is loaded; its size stands for the later ones.
    if (photoWidth_ > 0 && photoHeight_ > 0) return true;
    RgbImage photo;
    if (!rotalux::codecs::loadPicture(path, photo)) return false;
    photoWidth_ = photo.width;
    photoHeight_ = photo.height;
    return true;
}

void NikonVideoSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    // Only the current live-view size is offered.
    sizes.assign(1, {width_, height_});
}

}  // namespace Vortiq
