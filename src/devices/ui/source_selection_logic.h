#pragma once
// What the frame source selection decides without a widget: the entries of the device
// list, which entry reuses the source the dialog was given, the picture list of an import
// with its order, the checks behind Next, and the preview size. No Qt here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/video_source.h"
#include "core/settings.h"

namespace Vortiq {

// The kinds of the device list: a webcam's index (0 to 19), the camera ids of VideoSource,
// and two sources of our own that need no device.
inline constexpr int32_t kDemoTurntableKind = VideoSource::kDemoTurntableDeviceId;
inline constexpr int32_t kVideoFileKind = VideoSource::kVideoFileDeviceId;

inline constexpr std::string_view kDemoTurntableEntryText = "演示转盘(无需视频设备)";
inline constexpr std::string_view kVideoFileEntryText = "转盘视频文件(当作实时画面播放)...";

struct SourceEntry {
    int32_t kind = 0;
    std::string text;
};

// The two cameras ("佳能", kind 1000; "尼康", kind 2000), every webcam by name with its index
// as kind, then the demo turntable and the turntable video.
std::vector<SourceEntry> deviceEntries(const std::vector<std::string>& webcamNames);

// The entry chosen when the list opens, so that Next works at once: the last used device
// (View/LastDeviceName), else the demo turntable when no webcam is connected; -1 for none.
// A video file is never chosen on its own: it needs the file to be picked.
int32_t preselectedEntry(const std::vector<SourceEntry>& entries, const std::string& lastDeviceName);

// The source the dialog was given is taken again, instead of opening its device a second
// time, when its kind is the chosen one. A video file is chosen anew each time: the file is
// part of the choice.
bool reusesGivenSource(const VideoSource* given, int32_t chosenKind);

bool isWebcamKind(int32_t kind);

enum class ImportKind : int32_t { videoFile = 0, savedPictureSet = 1, anyPictures = 2 };

// The input types of View/InputType.
inline constexpr int32_t kCameraInput = 1;
inline constexpr int32_t kImportInput = 2;

// The list of an "any pictures" import: each batch is put into trailing-number order when
// its names agree, and appended.
class PictureImportList {
public:
    void addBatch(std::vector<std::string> batch);
    void clear() { paths_.clear(); }
    void assign(std::vector<std::string> paths) { paths_ = std::move(paths); }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
};

// True for the picture files an import takes: ".jpg", ".jpeg" and ".png", in any case.
bool isImportablePicture(std::string_view path);
// The importable pictures directly in the folder, by name (the order the trailing-number
// sort starts from; the file system gives none).
std::vector<std::string> picturesOfFolder(const std::string& folder);
// The importable pictures among dropped or chosen paths, in their order.
std::vector<std::string> importablePictures(const std::vector<std::string>& paths);

// The string number of the warning that stops Next in import mode, 0 when Next may go on:
// a saved picture set needs the "pictures" folder beside its data file (280), the other
// imports need at least one picture (256).
int32_t importNextProblem(ImportKind kind, const std::string& importFolder, size_t pictureCount);

struct PreviewSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The frame size scaled down (never up) so that the preview fits the screen height less
// View/WindowBorder (70), View/TopPartHeight (100) and View/BottomPartHeight (72).
PreviewSize fitPreview(int32_t frameWidth, int32_t frameHeight, int32_t screenHeight, const rotalux::Settings& settings);
// The last stored preview size: View/PreviewControlWidth (640) and View/PreviewControlHeight (480).
PreviewSize storedPreviewSize(const rotalux::Settings& settings);

// The camera settings dialog's texts and buttons for a source kind.
struct CameraSettingsTexts {
    std::string title;
    std::string steps;
    bool webcamSettingsButton = false;
    bool cameraSettingsButton = false;
};
CameraSettingsTexts cameraSettingsTexts(int32_t kind);

}  // namespace Vortiq
