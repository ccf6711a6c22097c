// The camera backend over libgphoto2. libgphoto2 objects are not safe to use from two
// threads at once, so every call on one camera takes that camera's mutex; the engine's
// live-view grab, the user interface's settings and the downloads are thereby serialised.
// A download holds the mutex one part of the file at a time and lets a waiting live-view
// request in between, so the engine's grab loop keeps its pace while photos come in.

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "devices/camera/tethered_camera.h"

namespace Vortiq {
namespace {

// Each deleter hands a libgphoto2 object back to the library's own free or unref function, so a
// unique_ptr can own it and release it on every early return.
struct ContextDeleter {
    void operator()(GPContext* c) const { gp_context_unref(c); }
};
struct ListDeleter {
    void operator()(CameraList* l) const { gp_list_free(l); }
};
struct FileDeleter {
    void operator()(::CameraFile* f) const { gp_file_unref(f); }
};
struct WidgetDeleter {
    void operator()(CameraWidget* w) const { gp_widget_free(w); }
};
struct AbilitiesDeleter {
    void operator()(CameraAbilitiesList* a) const { gp_abilities_list_free(a); }
};
struct PortsDeleter {
    void operator()(GPPortInfoList* p) const { gp_port_info_list_free(p); }
};

using ContextPtr = std::unique_ptr<GPContext, ContextDeleter>;
using FilePtr = std::unique_ptr<::CameraFile, FileDeleter>;

// Each GphotoCamera and each detectCameras call gets a context of its own.
ContextPtr newContext() { return ContextPtr(gp_context_new()); }

// One part of a download: at USB 2.0 speed a few milliseconds, well inside a live-view
// frame, and large enough that the per-request overhead stays small.
constexpr uint64_t kDownloadPart = 256 * 1024;
// How long a download gives way to waiting live-view requests before it goes on anyway.
constexpr auto kGiveWayLimit = std::chrono::milliseconds(200);
// The pause after a short call of the grab loop in which the loop's next short call goes first.
constexpr auto kShortCallGrace = std::chrono::milliseconds(3);
// The longest a wait for the camera's events holds the camera at a time.
constexpr auto kEventWaitSlice = std::chrono::milliseconds(20);

// The match ignores case, so "Perhaps no focus?" and "FOCUS" both count. The cast to unsigned char
// keeps tolower defined for bytes above 127.
bool mentionsFocus(const std::string& words) {
    std::string lower = words;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("focus") != std::string::npos;
}

// The list is wrapped right after creation, so a failing load frees it before the null return.
std::unique_ptr<CameraAbilitiesList, AbilitiesDeleter> loadAbilities(GPContext* context) {
    CameraAbilitiesList* list = nullptr;
    if (gp_abilities_list_new(&list) < GP_OK) return nullptr;
    std::unique_ptr<CameraAbilitiesList, AbilitiesDeleter> owned(list);
    if (gp_abilities_list_load(list, context) < GP_OK) return nullptr;
    return owned;
}

// Same shape as loadAbilities: null on any failure, and the list is freed if loading fails.
std::unique_ptr<GPPortInfoList, PortsDeleter> loadPorts() {
    GPPortInfoList* list = nullptr;
    if (gp_port_info_list_new(&list) < GP_OK) return nullptr;
    std::unique_ptr<GPPortInfoList, PortsDeleter> owned(list);
    if (gp_port_info_list_load(list) < GP_OK) return nullptr;
    return owned;
}

// The first driver that serves the port's kind.
std::string modelForPort(const std::string& port, GPContext* context) {
    // A failure to load either list or to find the port gives an empty name; detectCameras then
    // leaves that port out.
    auto ports = loadPorts();
    auto abilities = loadAbilities(context);
    if (!ports || !abilities) return {};
    const int index = gp_port_info_list_lookup_path(ports.get(), port.c_str());
    GPPortInfo info;
    if (index < GP_OK || gp_port_info_list_get_info(ports.get(), index, &info) < GP_OK) return {};
    GPPortType type = GP_PORT_NONE;
    gp_port_info_get_type(info, &type);
    const int count = gp_abilities_list_count(abilities.get());
    for (int i = 0; i < count; ++i) {
        CameraAbilities a;
        if (gp_abilities_list_get_abilities(abilities.get(), i, &a) < GP_OK) continue;
        // a.port is a bit set of port kinds, and any shared bit counts. The answer depends only on
        // the port's kind and the list's order, so every port of one kind yields the same model
        // name.
        if ((a.port & type) != 0) return a.model;
    }
    return {};
}

// Text, and any value the cases do not list, falls through to the shared text result after the
// switch.
CameraSetting::Kind kindOf(CameraWidgetType type) {
    switch (type) {
        case GP_WIDGET_WINDOW:
        case GP_WIDGET_SECTION: return CameraSetting::Kind::section;
        case GP_WIDGET_RANGE: return CameraSetting::Kind::number;
        case GP_WIDGET_TOGGLE: return CameraSetting::Kind::toggle;
        case GP_WIDGET_RADIO:
        case GP_WIDGET_MENU: return CameraSetting::Kind::choice;
        case GP_WIDGET_DATE: return CameraSetting::Kind::date;
        case GP_WIDGET_BUTTON: return CameraSetting::Kind::button;
        case GP_WIDGET_TEXT: break;
    }
    return CameraSetting::Kind::text;
}

// Pre-order, depth-first walk of the widget tree into a flat list. The window itself is not
// emitted and its children keep its depth, so a section directly under the window gets depth 0 and
// a menu inside that section gets depth 1.
void flatten(CameraWidget* widget, int depth, std::vector<CameraSetting>& out) {
    CameraWidgetType type = GP_WIDGET_TEXT;
    gp_widget_get_type(widget, &type);
    const char* name = nullptr;
    const char* label = nullptr;
    gp_widget_get_name(widget, &name);
    gp_widget_get_label(widget, &label);
    int readOnly = 0;
    gp_widget_get_readonly(widget, &readOnly);
    if (type != GP_WIDGET_WINDOW) {
        CameraSetting s;
        s.name = name ? name : "";
        // The label falls back to the name when it is null or empty.
        s.label = label && *label ? label : s.name;
        s.depth = depth;
        s.kind = kindOf(type);
        s.readOnly = readOnly != 0;
        switch (type) {
            case GP_WIDGET_TEXT:
            case GP_WIDGET_RADIO:
            case GP_WIDGET_MENU: {
                const char* value = nullptr;
                if (gp_widget_get_value(widget, &value) >= GP_OK && value) s.value = value;
                // Text widgets have no choices, and a negative count from a failure leaves the
                // loop empty, so choices stays empty.
                const int choices = gp_widget_count_choices(widget);
                for (int i = 0; i < choices; ++i) {
                    const char* choice = nullptr;
                    if (gp_widget_get_choice(widget, i, &choice) >= GP_OK && choice) s.choices.emplace_back(choice);
                }
                break;
            }
            case GP_WIDGET_RANGE: {
                float value = 0;
                gp_widget_get_value(widget, &value);
                gp_widget_get_range(widget, &s.minimum, &s.maximum, &s.step);
                // std::to_string prints six decimals, so 1.5 becomes "1.500000"; changeSetting
                // reads it back with std::stof.
                s.value = std::to_string(value);
                break;
            }
            case GP_WIDGET_TOGGLE:
            case GP_WIDGET_DATE: {
                int value = 0;
                gp_widget_get_value(widget, &value);
                // The setting text is the plain integer, which changeSetting reads back with
                // std::stoi.
                s.value = std::to_string(value);
                break;
            }
            default: break;
        }
        out.push_back(std::move(s));
    }
    const int children = gp_widget_count_children(widget);
    for (int i = 0; i < children; ++i) {
        CameraWidget* child = nullptr;
        // A child that cannot be fetched is skipped without an error.
        if (gp_widget_get_child(widget, i, &child) >= GP_OK) flatten(child, type == GP_WIDGET_WINDOW ? depth : depth + 1, out);
    }
}

// Owns one libgphoto2 camera handle, created by open() and released by close(), plus a context
// whose error callback records the driver's error text for shutterResult.
class GphotoCamera final : public TetheredCamera {
public:
    explicit GphotoCamera(CameraAddress address) : address_(std::move(address)), context_(newContext()) {
        // The callback gets this object as its data. That is sound because the class cannot be
        // copied and the context is destroyed together with the object.
        gp_context_set_error_func(context_.get(), &GphotoCamera::keepCameraWords, this);
    }
    // close() runs before the members are destroyed, so the camera exits while its context still
    // exists.
    ~GphotoCamera() override { close(); }

    const CameraAddress& address() const override { return address_; }

    int open() override {
        std::lock_guard lock(mutex_);
        // A second open() is a no-op. After a failed open, camera_ stays null, so a later call can
        // retry.
        if (camera_) return GP_OK;
        ::Camera* camera = nullptr;
        int result = gp_camera_new(&camera);
        if (result < GP_OK) return result;
        result = configure(camera);
        if (result >= GP_OK) result = gp_camera_init(camera, context_.get());
        if (result < GP_OK) {
            gp_camera_unref(camera);
            return result;
        }
        camera_ = camera;
        return GP_OK;
    }

    // Resetting camera_ makes a second close() a no-op, and every other call then answers
    // GP_ERROR_BAD_PARAMETERS.
    void close() override {
        std::lock_guard lock(mutex_);
        if (!camera_) return;
        gp_camera_exit(camera_, context_.get());
        gp_camera_unref(camera_);
        camera_ = nullptr;
    }

    bool isOpen() const override {
        std::lock_guard lock(mutex_);
        return camera_ != nullptr;
    }

    int capturePreview(std::vector<uint8_t>& picture) override {
        // Takes the mutex as a short call, so a download between parts lets this picture in first.
        ShortCallLock lock(*this);
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        FilePtr file = newFile();
        if (!file) return GP_ERROR_NO_MEMORY;
        int result = gp_camera_capture_preview(camera_, file.get(), context_.get());
        if (result < GP_OK) return result;
        return copyData(file.get(), picture);
    }

    int triggerCapture() override {
        std::lock_guard lock(mutex_);
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        // Clearing the old error text keeps an earlier failure's words from turning this failure
        // into kCameraFocusFailed.
        cameraWords_.clear();
        return shutterResult(gp_camera_trigger_capture(camera_, context_.get()));
    }

    int capture(CameraFileRef& photo) override {
        std::lock_guard lock(mutex_);
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        cameraWords_.clear();
        CameraFilePath path{};
        const int result = shutterResult(gp_camera_capture(camera_, GP_CAPTURE_IMAGE, &path, context_.get()));
        if (result < GP_OK) return result;
        // The photo's folder and name are filled in only after a successful capture.
        photo = {path.folder, path.name};
        return GP_OK;
    }

    int waitForNewFile(int timeoutMs, std::optional<CameraFileRef>& added) override {
        added.reset();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Other events (property changes, capture complete) are passed over; the time-out
        // bounds the whole wait, not each event. A long wait holds the camera a slice at a
        // time, so the live view goes on meanwhile.
        for (bool first = true;; first = false) {
            if (!first) giveWayToLiveView();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // With timeoutMs 50 the slices are 20, 20 and then about 10, and the loop ends when
            // what is left fits in one slice. A timeout of 0 or less gives a single poll with a 0
            // ms wait.
            const auto slice = std::clamp<int64_t>(left.count(), 0, kEventWaitSlice.count());
            ShortCallLock lock(*this);
            if (!camera_) return GP_ERROR_BAD_PARAMETERS;
            CameraEventType type = GP_EVENT_UNKNOWN;
            void* data = nullptr;
            const int result = gp_camera_wait_for_event(camera_, static_cast<int>(slice), &type, &data, context_.get());
            // A failing wait ends the whole call. Events of other types just go round the loop
            // again.
            if (result < GP_OK) return result;
            if (type == GP_EVENT_FILE_ADDED && data) {
                auto* path = static_cast<CameraFilePath*>(data);
                added = CameraFileRef{path->folder, path->name};
            }
            free(data);  // the event's data belongs to the caller; malloc'ed by the driver
            // Ends on a new file, or once the deadline falls inside the slice just used.
            if (added || left.count() <= slice) return GP_OK;
        }
    }

    int download(const CameraFileRef& file, std::vector<uint8_t>& data) override {
        uint64_t size = 0;
        {
            std::lock_guard lock(mutex_);
            if (!camera_) return GP_ERROR_BAD_PARAMETERS;
            CameraFileInfo info{};
            const int result = gp_camera_file_get_info(camera_, file.folder.c_str(), file.name.c_str(), &info, context_.get());
            // Without the file's size there is no telling where the parts end.
            if (result == GP_ERROR_NOT_SUPPORTED) return downloadWhole(file, data);
            if (result < GP_OK) return result;
            if ((info.file.fields & GP_FILE_INFO_SIZE) == 0 || info.file.size == 0) return downloadWhole(file, data);
            size = info.file.size;
        }
        // The buffer is sized up front so each part lands in place. If a later part fails, data
        // keeps its full size with only the earlier parts filled, so the result code must be
        // checked.
        data.resize(size);
        for (uint64_t offset = 0; offset < size;) {
            if (offset > 0) giveWayToLiveView();
            std::lock_guard lock(mutex_);
            // Another thread may close the camera between parts, so every part checks again.
            if (!camera_) return GP_ERROR_BAD_PARAMETERS;
            // part goes in as the number of bytes wanted and comes back as the number read.
            uint64_t part = std::min(kDownloadPart, size - offset);
            const int result = gp_camera_file_read(camera_, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL,
                                                   offset, reinterpret_cast<char*>(data.data() + offset), &part, context_.get());
            // A driver that cannot read parts gives the whole file in one call instead.
            if (result == GP_ERROR_NOT_SUPPORTED && offset == 0) return downloadWhole(file, data);
            if (result < GP_OK) return result;
            if (part == 0) return GP_ERROR_CORRUPTED_DATA;  // the file is shorter than the camera said
            offset += part;
        }
        return GP_OK;
    }

    int remove(const CameraFileRef& file) override {
        std::lock_guard lock(mutex_);
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        return gp_camera_file_delete(camera_, file.folder.c_str(), file.name.c_str(), context_.get());
    }

    // If a folder fails part-way, files keeps the entries gathered before the failure.
    int listFiles(std::vector<CameraFileRef>& files) override {
        std::lock_guard lock(mutex_);
        files.clear();
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        return listFolder("/", files);
    }

    int readSettings(std::vector<CameraSetting>& settings) override {
        std::lock_guard lock(mutex_);
        settings.clear();
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        CameraWidget* root = nullptr;
        const int result = gp_camera_get_config(camera_, &root, context_.get());
        if (result < GP_OK) return result;
        // The tree is freed after flatten. That is fine because flatten copies every name, label,
        // value and choice into std::string.
        std::unique_ptr<CameraWidget, WidgetDeleter> owned(root);
        flatten(root, 0, settings);
        return GP_OK;
    }

    int changeSetting(const std::string& name, const std::string& value) override {
        std::lock_guard lock(mutex_);
        if (!camera_) return GP_ERROR_BAD_PARAMETERS;
        CameraWidget* widget = nullptr;
        int result = gp_camera_get_single_config(camera_, name.c_str(), &widget, context_.get());
        if (result < GP_OK) return result;
        std::unique_ptr<CameraWidget, WidgetDeleter> owned(widget);
        CameraWidgetType type = GP_WIDGET_TEXT;
        gp_widget_get_type(widget, &type);
        // std::stof and std::stoi throw on text with no number and on overflow, and that becomes
        // GP_ERROR_BAD_PARAMETERS. They read a leading number and ignore the rest, so "12x" sets
        // 12.
        try {
            if (type == GP_WIDGET_RANGE) {
                const float number = std::stof(value);
                result = gp_widget_set_value(widget, &number);
            } else if (type == GP_WIDGET_TOGGLE || type == GP_WIDGET_DATE) {
                const int number = std::stoi(value);
                result = gp_widget_set_value(widget, &number);
            } else {
                result = gp_widget_set_value(widget, value.c_str());
            }
        } catch (const std::exception&) {
            return GP_ERROR_BAD_PARAMETERS;
        }
        if (result < GP_OK) return result;
        // The camera is written only after the widget has accepted the value locally.
        return gp_camera_set_single_config(camera_, name.c_str(), widget, context_.get());
    }

private:
    // The caller holds the mutex.
    int downloadWhole(const CameraFileRef& file, std::vector<uint8_t>& data) {
        // Reads the whole file into a libgphoto2 file, then copies its bytes into data, replacing
        // the buffer's contents.
        FilePtr target = newFile();
        if (!target) return GP_ERROR_NO_MEMORY;
        const int result = gp_camera_file_get(camera_, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL,
                                              target.get(), context_.get());
        if (result < GP_OK) return result;
        return copyData(target.get(), data);
    }

    // The grab loop's calls (a live-view picture, a look at the camera's events) say that
    // they wait, so that long work holding the camera a part at a time lets them in first,
    // and when they end, so that the loop's next call (the events right after the picture)
    // comes first too.
    class ShortCallLock {
    public:
        // The waiting count is raised before blocking on the mutex and lowered once the mutex is
        // held, so giveWayToLiveView sees a short call that is queued.
        explicit ShortCallLock(GphotoCamera& camera) : camera_(camera) {
            camera_.shortCallsWaiting_.fetch_add(1);
            lock_ = std::unique_lock(camera_.mutex_);
            camera_.shortCallsWaiting_.fetch_sub(1);
        }
        // The destructor body runs before lock_ is destroyed, so the end time is stored while the
        // mutex is still held.
        ~ShortCallLock() { camera_.lastShortCallEnd_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
        ShortCallLock(const ShortCallLock&) = delete;
        ShortCallLock& operator=(const ShortCallLock&) = delete;

    private:
        GphotoCamera& camera_;
        std::unique_lock<std::mutex> lock_;
    };

    // Called between two parts of long work, without the mutex.
    void giveWayToLiveView() {
        // Returns once no short call is waiting and the last one ended at least 3 ms ago. If a
        // short call ended 1 ms ago, it sleeps about 2 ms more. If the grab loop never pauses, it
        // gives up after 200 ms and the long work goes on.
        const auto until = std::chrono::steady_clock::now() + kGiveWayLimit;
        while (std::chrono::steady_clock::now() < until) {
            // The end time is kept as a raw tick count so it fits an atomic; here it is rebuilt
            // into a time point.
            const std::chrono::steady_clock::time_point lastEnd{std::chrono::steady_clock::duration(lastShortCallEnd_.load())};
            if (shortCallsWaiting_.load() == 0 && std::chrono::steady_clock::now() - lastEnd >= kShortCallGrace) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // libgphoto2 has no code of its own for a shutter that did not release for want of
    // focus; its drivers say so in the error text (for instance "Perhaps no focus?").
    int shutterResult(int result) const {
        // Only the generic and camera-error codes are checked against the text, so more specific
        // codes pass through unchanged. cameraResultText turns kCameraFocusFailed into words.
        if ((result == GP_ERROR || result == GP_ERROR_CAMERA_ERROR) && mentionsFocus(cameraWords_)) return kCameraFocusFailed;
        return result;
    }

    // Called by libgphoto2 on the thread of the failing call, which holds the mutex.
    static void keepCameraWords(GPContext*, const char* text, void* data) {
        auto* self = static_cast<GphotoCamera*>(data);
        // Only the latest text is kept; each failure overwrites the one before.
        if (text) self->cameraWords_ = text;
    }

    // Called by open() under the mutex, before gp_camera_init. The camera is given the driver for
    // the model and the port info for the address's port. A model or port that cannot be found
    // gives GP_ERROR_MODEL_NOT_FOUND or GP_ERROR_UNKNOWN_PORT.
    int configure(::Camera* camera) {
        std::string model = address_.model;
        // Without a model in the address, the model is derived from the port's kind, as in
        // modelForPort.
        if (model.empty()) model = modelForPort(address_.port, context_.get());
        auto abilitiesList = loadAbilities(context_.get());
        auto ports = loadPorts();
        if (!abilitiesList || !ports) return GP_ERROR_LIBRARY;
        const int modelIndex = gp_abilities_list_lookup_model(abilitiesList.get(), model.c_str());
        if (modelIndex < GP_OK) return GP_ERROR_MODEL_NOT_FOUND;
        CameraAbilities abilities;
        int result = gp_abilities_list_get_abilities(abilitiesList.get(), modelIndex, &abilities);
        if (result < GP_OK) return result;
        result = gp_camera_set_abilities(camera, abilities);
        if (result < GP_OK) return result;
        const int portIndex = gp_port_info_list_lookup_path(ports.get(), address_.port.c_str());
        if (portIndex < GP_OK) return GP_ERROR_UNKNOWN_PORT;
        GPPortInfo info;
        result = gp_port_info_list_get_info(ports.get(), portIndex, &info);
        if (result < GP_OK) return result;
        return gp_camera_set_port_info(camera, info);
    }

    // Null on failure; the callers report that as GP_ERROR_NO_MEMORY.
    static FilePtr newFile() {
        ::CameraFile* file = nullptr;
        if (gp_file_new(&file) < GP_OK) return nullptr;
        return FilePtr(file);
    }

    // The bytes are copied out because the buffer belongs to the libgphoto2 file, which is freed
    // when its FilePtr goes out of scope.
    static int copyData(::CameraFile* file, std::vector<uint8_t>& out) {
        const char* data = nullptr;
        unsigned long size = 0;
        const int result = gp_file_get_data_and_size(file, &data, &size);
        if (result < GP_OK) return result;
        out.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
        return GP_OK;
    }

    // Depth first; a camera's card is a handful of folders deep.
    int listFolder(const std::string& folder, std::vector<CameraFileRef>& files, int depth = 0) {
        CameraList* raw = nullptr;
        if (gp_list_new(&raw) < GP_OK) return GP_ERROR_NO_MEMORY;
        std::unique_ptr<CameraList, ListDeleter> list(raw);
        int result = gp_camera_folder_list_files(camera_, folder.c_str(), raw, context_.get());
        if (result < GP_OK) return result;
        for (int i = 0; i < gp_list_count(raw); ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(raw, i, &name) >= GP_OK && name) files.push_back({folder, name});
        }
        // The root is depth 0. Folders down to depth 3 have their subfolders listed; a folder at
        // depth 4 has only its files listed, so nothing deeper than four folders below the root is
        // found.
        if (depth >= 4) return GP_OK;
        // The same list is emptied and reused for the folder names.
        gp_list_reset(raw);
        result = gp_camera_folder_list_folders(camera_, folder.c_str(), raw, context_.get());
        if (result < GP_OK) return result;
        std::vector<std::string> subfolders;
        for (int i = 0; i < gp_list_count(raw); ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(raw, i, &name) >= GP_OK && name)
                subfolders.push_back((folder == "/" ? "" : folder) + "/" + name);
        }
        for (const std::string& sub : subfolders) {
            result = listFolder(sub, files, depth + 1);
            // The first failing subfolder ends the whole listing with that folder's code.
            if (result < GP_OK) return result;
        }
        return GP_OK;
    }

    CameraAddress address_;
    ContextPtr context_;
    mutable std::mutex mutex_;
    // Both atomics are read by giveWayToLiveView without the mutex.
    std::atomic<int> shortCallsWaiting_{0};
    std::atomic<std::chrono::steady_clock::rep> lastShortCallEnd_{0};
    std::string cameraWords_;  // the camera's last error text, under the mutex
    ::Camera* camera_ = nullptr;
};

}  // namespace

// Autodetect fills the list with a model as each entry's name and its port as the value. If
// autodetect fails, the list is empty, but the extra port is still checked.
std::vector<CameraAddress> detectCameras(const std::string& extraPort, const std::string& extraModel) {
    std::vector<CameraAddress> found;
    ContextPtr context = newContext();
    CameraList* raw = nullptr;
    if (gp_list_new(&raw) >= GP_OK) {
        std::unique_ptr<CameraList, ListDeleter> list(raw);
        if (gp_camera_autodetect(raw, context.get()) >= GP_OK) {
            for (int i = 0; i < gp_list_count(raw); ++i) {
                const char* model = nullptr;
                const char* port = nullptr;
                gp_list_get_name(raw, i, &model);
                gp_list_get_value(raw, i, &port);
                if (model && port) found.push_back({model, port});
            }
        }
    }
    if (!extraPort.empty()) {
        // The extra port is added only when autodetect has not already found a camera on that
        // port, and only if a model was given or can be derived for it.
        const bool known = std::any_of(found.begin(), found.end(), [&](const CameraAddress& a) { return a.port == extraPort; });
        if (!known) {
            std::string model = extraModel.empty() ? modelForPort(extraPort, context.get()) : extraModel;
            if (!model.empty()) found.push_back({model, extraPort});
        }
    }
    return found;
}

// The camera is not opened here; open() must be called before any other use.
std::unique_ptr<TetheredCamera> makeGphotoCamera(CameraAddress address) {
    return std::make_unique<GphotoCamera>(std::move(address));
}

std::string cameraResultText(int result) {
    // The layer's own focus code comes first, because gp_result_as_string does not know it.
    if (result == kCameraFocusFailed) return "the camera could not focus";
    const char* text = gp_result_as_string(result);
    return text ? text : "unknown error";
}

}  // namespace Vortiq
