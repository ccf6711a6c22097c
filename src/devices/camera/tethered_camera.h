#pragma once
// A camera on a cable (or on 127.0.0.1) as the camera sources see it, below their own
// call shapes: live-view pictures, photos, the camera's new-file events, downloads,
// deleting from the card and the camera's own settings. Every call returns 0 or a
// libgphoto2 result code (negative), so the layers above can keep failures as results.
// One backend talks to libgphoto2; tests may put a double behind the same interface.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vortiq {

// A camera found on a port: the driver's model name and the libgphoto2 port path
// ("usb:001,005", "ptpip:192.168.1.2", "disk:/folder").
struct CameraAddress {
    std::string model;
    std::string port;
};

// A file on the camera's card.
struct CameraFileRef {
    std::string folder;
    std::string name;
    bool operator==(const CameraFileRef&) const = default;
};

// One entry of the camera's settings tree, flattened: sections have no value.
struct CameraSetting {
    enum class Kind { section, text, number, toggle, choice, date, button };
    std::string name;   // the key to change it by
    std::string label;  // as the camera names it
    int depth = 0;      // 0 for the top sections
    Kind kind = Kind::text;
    std::string value;
    std::vector<std::string> choices;
    float minimum = 0, maximum = 0, step = 0;
    bool readOnly = false;
};

// libgphoto2 reports a camera that could not focus before releasing the shutter only as a
// generic error with the camera's words; the backend gives it this code of its own.
inline constexpr int kCameraFocusFailed = -3001;

class TetheredCamera {
public:
    virtual ~TetheredCamera() = default;

    virtual const CameraAddress& address() const = 0;
    // Connects and claims the camera; the other calls fail until it succeeded.
    virtual int open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // One live-view picture as the camera sends it (a JPEG file).
    virtual int capturePreview(std::vector<uint8_t>& picture) = 0;
    // Releases the shutter and returns at once; the photo arrives as a new-file event.
    // kCameraFocusFailed when the camera could not focus and took no photo.
    virtual int triggerCapture() = 0;
    // Releases the shutter and waits until the camera names the new photo.
    virtual int capture(CameraFileRef& photo) = 0;
    // Waits at most timeoutMs for the camera's next new file; none when the time is up.
    virtual int waitForNewFile(int timeoutMs, std::optional<CameraFileRef>& added) = 0;
    // The whole file. A large file is read in parts, and a live-view picture asked for
    // meanwhile is served between two parts, so a download never stalls the live view for
    // more than one part.
    virtual int download(const CameraFileRef& file, std::vector<uint8_t>& data) = 0;
    virtual int remove(const CameraFileRef& file) = 0;
    // The files on the card in the folders the camera stores photos in, oldest first.
    virtual int listFiles(std::vector<CameraFileRef>& files) = 0;

    virtual int readSettings(std::vector<CameraSetting>& settings) = 0;
    virtual int changeSetting(const std::string& name, const std::string& value) = 0;
};

// The cameras libgphoto2 finds on its ports, followed by the one on the given port when
// that is set and not already among them (a network or simulated camera is never found
// by looking). The model for the given port is the given one, else the first driver that
// serves that kind of port.
std::vector<CameraAddress> detectCameras(const std::string& extraPort = {}, const std::string& extraModel = {});

std::unique_ptr<TetheredCamera> makeGphotoCamera(CameraAddress address);

// A short English text for a result code, for logs and the command line.
std::string cameraResultText(int result);

}  // namespace Vortiq
