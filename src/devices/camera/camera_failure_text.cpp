/*
 * Turns result codes from the camera layers, libgphoto2 and the video source into plain reasons,
 * and wraps a reason with the camera and step into one line.
 */
#include "devices/camera/camera_failure_text.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include "capture/video_source.h"
#include "devices/camera/canon_camera_layer.h"
#include "devices/camera/nikon_camera_layer.h"
#include "devices/camera/tethered_camera.h"

namespace Vortiq {

std::string cameraReason(int32_t code) {
    // Codes from different layers that mean the same thing share one reason, so the reader sees
    // one text whichever layer reported the failure.
    switch (code) {
        case canon::kDeviceBusy:
        case GP_ERROR_CAMERA_BUSY:
        case GP_ERROR_IO_USB_CLAIM: return "the camera is in use by another program; quit it first";
        case canon::kDeviceNotFound:
        case GP_ERROR_IO_USB_FIND:
        case GP_ERROR_MODEL_NOT_FOUND:
        case GP_ERROR_UNKNOWN_PORT: return "the camera is not connected or not switched on";
        case GP_ERROR_IO:
        case GP_ERROR_IO_READ:
        case GP_ERROR_IO_WRITE:
        case GP_ERROR_TIMEOUT: return "the camera stopped answering; check the cable and the camera's power";
        case GP_ERROR_DIRECTORY_NOT_FOUND: return "the camera has no memory card";
        case GP_ERROR_NO_SPACE: return "the camera's memory card is full";
        case canon::kObjectNotReady:
        case VideoSource::kErrorNoFrame: return "the camera sent no live-view picture in time";
        case VideoSource::kErrorCameraRead: return "the camera's picture cannot be read (a RAW photo, or a damaged picture)";
        case VideoSource::kErrorAutofocus:
        case kCameraFocusFailed: return "autofocus failed; set the lens to manual focus";
        case canon::kNoSession:
        case nikon::kNoSource: return "the camera is not open";
        case nikon::kNotJpeg: return "the photo is not a JPEG picture; set the camera's image quality to JPEG";
        default: break;
    }
    // Unlisted negative codes go to cameraResultText; unlisted positive codes, and 0, become
    // "error <n>".
    return code < 0 ? cameraResultText(code) : "error " + std::to_string(code);
}

std::string cameraFailureText(const std::string& camera, const std::string& step, int32_t code) {
    std::string text = camera + ": step " + step + " failed";
    // Example: camera "Left", step "capture" and code 0 give "Left: step capture failed". Any
    // other code adds the reason and the number.
    if (code != 0) text += ": " + cameraReason(code) + " (code " + std::to_string(code) + ")";
    return text;
}

}  // namespace Vortiq
