/*
 * Wraps a V4l2Device pointer so that control reads, writes and resets run under one mutex, and
 * turn into false plus a stored message once disconnect() has cleared the pointer. Each operation
 * checks the pointer under the same lock that disconnect() takes, so a call either finishes
 * against the device or sees it gone. Failures copy the device's own lastError(), which
 * lastError() later reports.
 */
#include "devices/v4l2/camera_controls.h"

#include "devices/v4l2/v4l2_device.h"

namespace Vortiq {

CameraControls::CameraControls(V4l2Device& device) : device_(&device) {}

bool CameraControls::connected() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

std::vector<CameraControl> CameraControls::list() {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr) return {};
    return device_->controls();
}

bool CameraControls::get(uint32_t id, int32_t& value) {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr) {
        lastError_ = "the device is closed";
        return false;
    }
    if (device_->getControl(id, value)) return true;
    lastError_ = device_->lastError();
    return false;
}

bool CameraControls::set(uint32_t id, int32_t value) {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr) {
        lastError_ = "the device is closed";
        return false;
    }
    if (device_->setControl(id, value)) return true;
    lastError_ = device_->lastError();
    return false;
}

bool CameraControls::resetToDefaults() {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr) {
        lastError_ = "the device is closed";
        return false;
    }
    // A failure does not stop the loop, so one refused control still lets the others be reset;
    // lastError_ then holds the message of the last control that failed.
    bool allSet = true;
    // An inactive control (manual exposure under automatic exposure) would be refused or
    // have no effect, so it keeps its value.
    for (const CameraControl& control : device_->controls()) {
        if (control.readOnly || control.inactive || control.type == ControlType::button) continue;
        if (!device_->setControl(control.id, control.defaultValue)) {
            lastError_ = device_->lastError();
            allSet = false;
        }
    }
    return allSet;
}

std::string CameraControls::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void CameraControls::disconnect() {
    std::lock_guard lock(mutex_);
    device_ = nullptr;
}

}  // namespace Vortiq
