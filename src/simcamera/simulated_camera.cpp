// A camera driver for libgphoto2 that simulates a camera on a turntable set: its live view
// and its photos are pictures of the demo turntable. libgphoto2 loads it like any other
// driver from the folder named by CAMLIBS; it serves the "disk:" port, whose path names the
// camera's own folder. That folder holds the camera's set-up ("camera.ini", read before
// every operation so a test can change it while the camera runs) and the lock that makes a
// second program find the camera busy. Removing the folder unplugs the camera.
//
// camera.ini keys (all optional): period_ms, lead_in_ms, fps, preview_width,
// preview_height, photo_width, photo_height, photo_delay_ms, photos_delivered (-1: all),
// format (jpeg|raw), card (ok|none|full), live_view (ok|corrupt), focus_fails_from (the
// first shutter release, counted from 1, that fails for want of focus as a real body's does:
// no photo, libgphoto2's generic error and the driver's words; 0: never),
// download_kib_per_s (the cable's speed for downloads; 0: no limit), download (ok|fail),
// download_part_kib (the most a read of part of a file returns; 0: what was asked),
// partial_reads (1|0: a camera that can only send whole files), photo_extra_kib (data after
// the picture in each photo file, as a full-size camera JPEG carries its previews and maker
// data: a large file without the cost of drawing a large picture).
// The camera writes the names of the photos on its card to "card.txt" in its folder, and
// to "previews_during_downloads.txt" how many live-view pictures it sent while a file was
// being read in parts.

#include <cstdio>

#include <gphoto2/gphoto2-library.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>
#include <jpeglib.h>
#include <sys/file.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/demo_turntable_scene.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr const char* kModel = "Rotalux Simulated Camera";
constexpr const char* kPhotoFolder = "/DCIM/100SIMUL";

struct CameraSetUp {
    uint32_t periodMs = 12000;
    uint32_t leadInMs = 1000;
    int fps = 30;
    int previewWidth = 1024, previewHeight = 680;
    int photoWidth = 2048, photoHeight = 1360;
    int photoDelayMs = 150;
    int photosDelivered = -1;
    bool raw = false;
    std::string card = "ok";
    bool corruptLiveView = false;
    int focusFailsFrom = 0;
    int downloadKibPerS = 0;
    bool downloadFails = false;
    int downloadPartKib = 0;
    bool partialReads = true;
    int photoExtraKib = 0;
};

struct Photo {
    std::string name;
    // Empty until first read. As a camera processes a photo on its own, the picture (the
    // scene at the time the shutter was released) is drawn and encoded on a thread of its
    // own, so neither the shutter nor the live view in the meantime waits for it.
    std::vector<uint8_t> data;
    std::shared_future<std::vector<uint8_t>> processing;
    uint32_t sceneMs = 0;
    int width = 0, height = 0;
    size_t extraBytes = 0;
    SteadyClock::time_point readyAt;
    bool announced = false;
};

}  // namespace

struct _CameraPrivateLibrary {
    std::filesystem::path folder;
    int lockFd = -1;
    SteadyClock::time_point startedAt;
    SteadyClock::time_point nextPreviewAt;
    CameraSetUp setUp;
    std::unique_ptr<Vortiq::DemoTurntableScene> scene;
    uint32_t scenePeriodMs = 0, sceneLeadInMs = 0;
    std::vector<Photo> photos;  // on the card, oldest first
    int photosTaken = 0;
    int shutterReleases = 0;
    bool readingInParts = false;  // a file is being read in parts and is not finished
    int previewsDuringDownloads = 0;
    std::map<std::string, std::string> settings{{"iso", "200"}, {"shutterspeed", "1/60"}, {"imageformat", "JPEG"}};
};

namespace {

bool plugged(const CameraPrivateLibrary& pl) {
    std::error_code code;
    return std::filesystem::is_directory(pl.folder, code) && !std::filesystem::exists(pl.folder / "unplugged", code);
}

void readSetUp(CameraPrivateLibrary& pl) {
    CameraSetUp s;
    std::ifstream in(pl.folder / "camera.ini");
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        const int number = std::atoi(value.c_str());
        if (key == "period_ms") s.periodMs = static_cast<uint32_t>(number);
        else if (key == "lead_in_ms") s.leadInMs = static_cast<uint32_t>(number);
        else if (key == "fps") s.fps = number > 0 ? number : 30;
        else if (key == "preview_width") s.previewWidth = number;
        else if (key == "preview_height") s.previewHeight = number;
        else if (key == "photo_width") s.photoWidth = number;
        else if (key == "photo_height") s.photoHeight = number;
        else if (key == "photo_delay_ms") s.photoDelayMs = number;
        else if (key == "photos_delivered") s.photosDelivered = number;
        else if (key == "format") s.raw = value == "raw";
        else if (key == "card") s.card = value;
        else if (key == "live_view") s.corruptLiveView = value == "corrupt";
        else if (key == "focus_fails_from") s.focusFailsFrom = number;
        else if (key == "download_kib_per_s") s.downloadKibPerS = number;
        else if (key == "download") s.downloadFails = value == "fail";
        else if (key == "download_part_kib") s.downloadPartKib = number;
        else if (key == "partial_reads") s.partialReads = number != 0;
        else if (key == "photo_extra_kib") s.photoExtraKib = number;
    }
    if (pl.settings["imageformat"] == "RAW") s.raw = true;
    pl.setUp = s;
    if (!pl.scene || pl.scenePeriodMs != s.periodMs || pl.sceneLeadInMs != s.leadInMs) {
        Vortiq::DemoTurntableParameters parameters;
        parameters.periodMs = s.periodMs;
        parameters.leadInMs = s.leadInMs;
        pl.scene = std::make_unique<Vortiq::DemoTurntableScene>(parameters);
        pl.scenePeriodMs = s.periodMs;
        pl.sceneLeadInMs = s.leadInMs;
    }
}

// The card's contents as a list of names in the camera's folder, so a test or a curious
// user can see what is on the card without a second connection.
void writeCardListing(const CameraPrivateLibrary& pl) {
    std::ofstream out(pl.folder / "card.txt", std::ios::trunc);
    for (const Photo& photo : pl.photos) out << photo.name << '\n';
}

// Every operation starts here: an unplugged camera answers nothing.
int refresh(Camera* camera) {
    if (!plugged(*camera->pl)) return GP_ERROR_IO;
    readSetUp(*camera->pl);
    return GP_OK;
}

uint32_t sceneMs(const CameraPrivateLibrary& pl) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - pl.startedAt).count());
}

std::vector<uint8_t> encodeJpeg(const rotalux::RgbImage& image, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(reinterpret_cast<const JSAMPLE*>(image.row(static_cast<int>(info.next_scanline))));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

int putData(CameraFile* file, const std::vector<uint8_t>& data, const char* mime) {
    int result = gp_file_set_data_and_size(file, static_cast<char*>(std::memcpy(std::malloc(data.size() ? data.size() : 1), data.data(), data.size())),
                                           data.size());
    if (result < GP_OK) return result;
    gp_file_set_mime_type(file, mime);
    return GP_OK;
}

int capturePreview(Camera* camera, CameraFile* file, GPContext*) {
    if (int r = refresh(camera); r < GP_OK) return r;
    CameraPrivateLibrary& pl = *camera->pl;
    // The camera's own pace: a picture every 1/fps s, whoever asks.
    const auto interval = std::chrono::microseconds(1'000'000 / pl.setUp.fps);
    const auto now = SteadyClock::now();
    if (pl.nextPreviewAt > now) std::this_thread::sleep_until(pl.nextPreviewAt);
    pl.nextPreviewAt = std::max(pl.nextPreviewAt + interval, now);
    if (pl.readingInParts) {
        ++pl.previewsDuringDownloads;
        std::ofstream(pl.folder / "previews_during_downloads.txt", std::ios::trunc) << pl.previewsDuringDownloads << '\n';
    }
    if (pl.setUp.corruptLiveView) {
        static const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
        return putData(file, garbage, GP_MIME_JPEG);
    }
    rotalux::RgbImage picture(pl.setUp.previewWidth, pl.setUp.previewHeight);
    pl.scene->render(sceneMs(pl), picture);
    return putData(file, encodeJpeg(picture, 80), GP_MIME_JPEG);
}

int takePhoto(Camera* camera, GPContext* context, std::string& name) {
    if (int r = refresh(camera); r < GP_OK) return r;
    CameraPrivateLibrary& pl = *camera->pl;
    if (pl.setUp.card == "none") {
        gp_context_error(context, "No memory card in the camera");
        return GP_ERROR_DIRECTORY_NOT_FOUND;
    }
    if (pl.setUp.card == "full") {
        gp_context_error(context, "The camera's memory card is full");
        return GP_ERROR_NO_SPACE;
    }
    ++pl.shutterReleases;
    if (pl.setUp.focusFailsFrom > 0 && pl.shutterReleases >= pl.setUp.focusFailsFrom) {
        gp_context_error(context, "Capture failed to release: Perhaps no focus?");
        return GP_ERROR;
    }
    ++pl.photosTaken;
    char text[32];
    std::snprintf(text, sizeof text, "IMG_%04d.%s", pl.photosTaken, pl.setUp.raw ? "RAW" : "JPG");
    name = text;
    Photo photo;
    photo.name = name;
    photo.readyAt = SteadyClock::now() + std::chrono::milliseconds(pl.setUp.photoDelayMs);
    photo.sceneMs = sceneMs(pl);
    photo.width = pl.setUp.photoWidth;
    photo.height = pl.setUp.photoHeight;
    photo.extraBytes = static_cast<size_t>(std::max(0, pl.setUp.photoExtraKib)) * 1024;
    if (pl.setUp.raw) {
        photo.data.assign(4096, 0x5A);
        std::memcpy(photo.data.data(), "RAWIMAGE", 8);
    } else {
        Vortiq::DemoTurntableParameters parameters;
        parameters.periodMs = pl.setUp.periodMs;
        parameters.leadInMs = pl.setUp.leadInMs;
        photo.processing = std::async(std::launch::async, [parameters, at = photo.sceneMs, width = photo.width,
                                                           height = photo.height, extra = photo.extraBytes] {
                               Vortiq::DemoTurntableScene scene(parameters);
                               rotalux::RgbImage picture(width, height);
                               scene.render(at, picture);
                               std::vector<uint8_t> data = encodeJpeg(picture, 90);
                               data.resize(data.size() + extra, 0);
                               return data;
                           }).share();
    }
    pl.photos.push_back(std::move(photo));
    writeCardListing(pl);
    return GP_OK;
}

int triggerCapture(Camera* camera, GPContext* context) {
    std::string name;
    return takePhoto(camera, context, name);
}

int capture(Camera* camera, CameraCaptureType type, CameraFilePath* path, GPContext* context) {
    if (type != GP_CAPTURE_IMAGE) return GP_ERROR_NOT_SUPPORTED;
    std::string name;
    if (int r = takePhoto(camera, context, name); r < GP_OK) return r;
    Photo& photo = camera->pl->photos.back();
    std::this_thread::sleep_until(photo.readyAt);
    if (photo.processing.valid()) photo.processing.wait();
    photo.announced = true;
    std::snprintf(path->folder, sizeof path->folder, "%s", kPhotoFolder);
    std::snprintf(path->name, sizeof path->name, "%s", name.c_str());
    return gp_filesystem_append(camera->fs, kPhotoFolder, name.c_str(), context);
}

// A camera names a new file only once it is written.
bool processed(const Photo& photo) {
    return !photo.processing.valid() || photo.processing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The next photo that is ready and may arrive; null when none.
Photo* nextArrival(CameraPrivateLibrary& pl) {
    int arrived = 0;
    for (Photo& photo : pl.photos) {
        if (photo.announced) {
            ++arrived;
            continue;
        }
        if (pl.setUp.photosDelivered >= 0 && arrived >= pl.setUp.photosDelivered) return nullptr;
        return photo.readyAt <= SteadyClock::now() && processed(photo) ? &photo : nullptr;
    }
    return nullptr;
}

int waitForEvent(Camera* camera, int timeout, CameraEventType* type, void** data, GPContext* context) {
    *data = nullptr;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout);
    while (true) {
        if (int r = refresh(camera); r < GP_OK) return r;
        if (Photo* photo = nextArrival(*camera->pl)) {
            photo->announced = true;
            auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
            std::snprintf(path->folder, sizeof path->folder, "%s", kPhotoFolder);
            std::snprintf(path->name, sizeof path->name, "%s", photo->name.c_str());
            gp_filesystem_append(camera->fs, kPhotoFolder, photo->name.c_str(), context);
            *type = GP_EVENT_FILE_ADDED;
            *data = path;
            return GP_OK;
        }
        if (SteadyClock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *type = GP_EVENT_TIMEOUT;
    return GP_OK;
}

Photo* findPhoto(CameraPrivateLibrary& pl, const char* folder, const char* name) {
    if (std::strcmp(folder, kPhotoFolder) != 0) return nullptr;
    for (Photo& photo : pl.photos) {
        if (!photo.announced || photo.name != name) continue;
        if (photo.data.empty() && photo.processing.valid()) photo.data = photo.processing.get();
        return &photo;
    }
    return nullptr;
}

int fileList(CameraFilesystem*, const char* folder, CameraList* list, void* data, GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    if (std::strcmp(folder, kPhotoFolder) != 0) return GP_OK;
    for (const Photo& photo : camera->pl->photos)
        if (photo.announced) gp_list_append(list, photo.name.c_str(), nullptr);
    return GP_OK;
}

int folderList(CameraFilesystem*, const char* folder, CameraList* list, void* data, GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    if (camera->pl->setUp.card == "none") return GP_OK;
    if (std::strcmp(folder, "/") == 0) gp_list_append(list, "DCIM", nullptr);
    if (std::strcmp(folder, "/DCIM") == 0) gp_list_append(list, "100SIMUL", nullptr);
    return GP_OK;
}

// The time the cable takes for size bytes, and a failing transfer when so set up.
int transfer(const CameraPrivateLibrary& pl, uint64_t size) {
    if (pl.setUp.downloadFails) return GP_ERROR_IO_READ;
    if (pl.setUp.downloadKibPerS > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(size * 1'000'000 / (uint64_t(pl.setUp.downloadKibPerS) * 1024)));
    return GP_OK;
}

int getFile(CameraFilesystem*, const char* folder, const char* name, CameraFileType type, CameraFile* file, void* data,
            GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    Photo* photo = findPhoto(*camera->pl, folder, name);
    if (!photo) return GP_ERROR_FILE_NOT_FOUND;
    if (type != GP_FILE_TYPE_NORMAL) return GP_ERROR_NOT_SUPPORTED;
    if (int r = transfer(*camera->pl, photo->data.size()); r < GP_OK) return r;
    return putData(file, photo->data, camera->pl->setUp.raw ? GP_MIME_RAW : GP_MIME_JPEG);
}

// Part of a file, as a camera serves a large one in pieces.
int readFile(CameraFilesystem*, const char* folder, const char* name, CameraFileType type, uint64_t offset, char* buffer,
             uint64_t* size, void* data, GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    Photo* photo = findPhoto(*camera->pl, folder, name);
    if (!photo) return GP_ERROR_FILE_NOT_FOUND;
    CameraPrivateLibrary& pl = *camera->pl;
    if (type != GP_FILE_TYPE_NORMAL || !pl.setUp.partialReads) return GP_ERROR_NOT_SUPPORTED;
    if (offset > photo->data.size()) return GP_ERROR_BAD_PARAMETERS;
    uint64_t part = std::min<uint64_t>(*size, photo->data.size() - offset);
    if (pl.setUp.downloadPartKib > 0) part = std::min<uint64_t>(part, uint64_t(pl.setUp.downloadPartKib) * 1024);
    if (int r = transfer(pl, part); r < GP_OK) return r;
    std::memcpy(buffer, photo->data.data() + offset, part);
    *size = part;
    pl.readingInParts = offset + part < photo->data.size();
    return GP_OK;
}

int getInfo(CameraFilesystem*, const char* folder, const char* name, CameraFileInfo* info, void* data, GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    Photo* photo = findPhoto(*camera->pl, folder, name);
    if (!photo) return GP_ERROR_FILE_NOT_FOUND;
    std::memset(info, 0, sizeof *info);
    info->file.fields = GP_FILE_INFO_SIZE;
    info->file.size = photo->data.size();
    return GP_OK;
}

int deleteFile(CameraFilesystem*, const char* folder, const char* name, void* data, GPContext*) {
    auto* camera = static_cast<Camera*>(data);
    if (int r = refresh(camera); r < GP_OK) return r;
    auto& photos = camera->pl->photos;
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        if (std::strcmp(folder, kPhotoFolder) == 0 && it->name == name) {
            photos.erase(it);
            writeCardListing(*camera->pl);
            return GP_OK;
        }
    }
    return GP_ERROR_FILE_NOT_FOUND;
}

void addRadio(CameraWidget* section, const char* name, const char* label, const std::string& value,
              std::initializer_list<const char*> choices) {
    CameraWidget* widget = nullptr;
    gp_widget_new(GP_WIDGET_RADIO, label, &widget);
    gp_widget_set_name(widget, name);
    for (const char* choice : choices) gp_widget_add_choice(widget, choice);
    gp_widget_set_value(widget, value.c_str());
    gp_widget_append(section, widget);
}

int getConfig(Camera* camera, CameraWidget** window, GPContext*) {
    if (int r = refresh(camera); r < GP_OK) return r;
    auto& settings = camera->pl->settings;
    gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", window);
    gp_widget_set_name(*window, "main");
    CameraWidget* capture = nullptr;
    gp_widget_new(GP_WIDGET_SECTION, "Capture Settings", &capture);
    gp_widget_set_name(capture, "capturesettings");
    gp_widget_append(*window, capture);
    addRadio(capture, "iso", "ISO Speed", settings["iso"], {"100", "200", "400", "800", "1600"});
    addRadio(capture, "shutterspeed", "Shutter Speed", settings["shutterspeed"], {"1/30", "1/60", "1/125", "1/250"});
    addRadio(capture, "imageformat", "Image Format", settings["imageformat"], {"JPEG", "RAW"});
    CameraWidget* status = nullptr;
    gp_widget_new(GP_WIDGET_SECTION, "Camera Status", &status);
    gp_widget_set_name(status, "status");
    gp_widget_append(*window, status);
    CameraWidget* model = nullptr;
    gp_widget_new(GP_WIDGET_TEXT, "Camera Model", &model);
    gp_widget_set_name(model, "cameramodel");
    gp_widget_set_value(model, kModel);
    gp_widget_set_readonly(model, 1);
    gp_widget_append(status, model);
    return GP_OK;
}

int setConfig(Camera* camera, CameraWidget* window, GPContext*) {
    if (int r = refresh(camera); r < GP_OK) return r;
    for (const char* name : {"iso", "shutterspeed", "imageformat"}) {
        CameraWidget* widget = nullptr;
        if (gp_widget_get_child_by_name(window, name, &widget) < GP_OK) continue;
        const char* value = nullptr;
        if (gp_widget_get_value(widget, &value) >= GP_OK && value) camera->pl->settings[name] = value;
    }
    return GP_OK;
}

int summary(Camera*, CameraText* text, GPContext*) {
    std::snprintf(text->text, sizeof text->text, "%s: live view and photos of a turntable set.", kModel);
    return GP_OK;
}

int exitCamera(Camera* camera, GPContext*) {
    if (!camera->pl) return GP_OK;
    if (camera->pl->lockFd >= 0) ::close(camera->pl->lockFd);  // releases the lock
    delete camera->pl;
    camera->pl = nullptr;
    return GP_OK;
}

}  // namespace

extern "C" {

int camera_id(CameraText* id) {
    std::snprintf(id->text, sizeof id->text, "rotalux-simulated");
    return GP_OK;
}

int camera_abilities(CameraAbilitiesList* list) {
    CameraAbilities a;
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.model, sizeof a.model, "%s", kModel);
    a.status = GP_DRIVER_STATUS_TESTING;
    a.port = GP_PORT_DISK;
    a.operations = static_cast<CameraOperation>(GP_OPERATION_CAPTURE_IMAGE | GP_OPERATION_CAPTURE_PREVIEW |
                                                GP_OPERATION_CONFIG | GP_OPERATION_TRIGGER_CAPTURE);
    a.file_operations = GP_FILE_OPERATION_DELETE;
    a.folder_operations = GP_FOLDER_OPERATION_NONE;
    a.device_type = GP_DEVICE_STILL_CAMERA;
    return gp_abilities_list_append(list, a);
}

int camera_init(Camera* camera, GPContext* context) {
    GPPortInfo info;
    char* path = nullptr;
    if (gp_port_get_info(camera->port, &info) < GP_OK || gp_port_info_get_path(info, &path) < GP_OK || !path)
        return GP_ERROR_BAD_PARAMETERS;
    const char* colon = std::strchr(path, ':');
    auto pl = std::make_unique<CameraPrivateLibrary>();
    pl->folder = colon ? colon + 1 : path;
    if (!plugged(*pl)) {
        gp_context_error(context, "No camera at %s", path);
        return GP_ERROR_IO_USB_FIND;
    }
    // One program at a time, as a camera on a cable is claimed by one program.
    pl->lockFd = ::open((pl->folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (pl->lockFd < 0) return GP_ERROR_IO;
    if (::flock(pl->lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(pl->lockFd);
        gp_context_error(context, "The camera is used by another program");
        return GP_ERROR_CAMERA_BUSY;
    }
    pl->startedAt = SteadyClock::now();
    pl->nextPreviewAt = pl->startedAt;
    std::error_code ignored;
    std::filesystem::remove(pl->folder / "previews_during_downloads.txt", ignored);
    readSetUp(*pl);
    camera->pl = pl.release();
    camera->functions->exit = exitCamera;
    camera->functions->capture_preview = capturePreview;
    camera->functions->capture = capture;
    camera->functions->trigger_capture = triggerCapture;
    camera->functions->wait_for_event = waitForEvent;
    camera->functions->get_config = getConfig;
    camera->functions->set_config = setConfig;
    camera->functions->summary = summary;
    static CameraFilesystemFuncs fs = [] {
        CameraFilesystemFuncs f{};
        f.file_list_func = fileList;
        f.folder_list_func = folderList;
        f.get_file_func = getFile;
        f.read_file_func = readFile;
        f.get_info_func = getInfo;
        f.del_file_func = deleteFile;
        return f;
    }();
    return gp_filesystem_set_funcs(camera->fs, &fs, camera);
}

}  // extern "C"
