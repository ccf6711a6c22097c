/*
 * Makes the frame-source choices that need no widget. It builds and preselects the device list,
 * keeps the rules for reusing the given source, and collects and filters picture paths for
 * imports. It also runs the Next checks, sizes the preview from View settings, and picks the
 * camera settings texts. The filesystem calls use std::error_code overloads, so a missing or
 * unreadable folder gives an empty list or a failed check instead of an exception.
 */
#include "devices/ui/source_selection_logic.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/string_table.h"
#include "storage/picture_order.h"

namespace Vortiq {

namespace fs = std::filesystem;

constexpr int kCanonEntryText = 194;
constexpr int kNikonEntryText = 10000;

// The order is fixed: Canon, Nikon, the webcams, the demo turntable, then the video file. With two
// webcams there are six rows, and rows 2 and 3 have kinds 0 and 1.
std::vector<SourceEntry> deviceEntries(const std::vector<std::string>& webcamNames) {
    std::vector<SourceEntry> entries;
    entries.push_back({VideoSource::kCanonDeviceId, rotalux::loadString(kCanonEntryText)});
    entries.push_back({VideoSource::kNikonDeviceId, rotalux::loadString(kNikonEntryText)});
    for (size_t i = 0; i < webcamNames.size(); ++i) entries.push_back({static_cast<int32_t>(i), webcamNames[i]});
    entries.push_back({kDemoTurntableKind, std::string(kDemoTurntableEntryText)});
    entries.push_back({kVideoFileKind, std::string(kVideoFileEntryText)});
    return entries;
}

// The first row whose text equals the name wins; video-file rows and an empty name never match.
// Without a match, any webcam row gives -1. Otherwise the demo row is chosen: with no webcams and
// an unknown name, the deviceEntries list gives row 2.
int32_t preselectedEntry(const std::vector<SourceEntry>& entries, const std::string& lastDeviceName) {
    int32_t demo = -1;
    bool webcam = false;
    for (size_t row = 0; row < entries.size(); ++row) {
        const SourceEntry& entry = entries[row];
        if (entry.kind == kDemoTurntableKind) demo = static_cast<int32_t>(row);
        webcam = webcam || isWebcamKind(entry.kind);
        if (entry.kind == kVideoFileKind || lastDeviceName.empty()) continue;
        // The demo turntable's device name is the start of its entry's text.
        const bool demoNamed = entry.kind == kDemoTurntableKind && entry.text.starts_with(lastDeviceName);
        if (entry.text == lastDeviceName || demoNamed) return static_cast<int32_t>(row);
    }
    return webcam ? -1 : demo;
}

// Every kind from 0 up to below kCanonDeviceId counts as a webcam; negative kinds never do.
bool isWebcamKind(int32_t kind) { return kind >= 0 && kind < VideoSource::kCanonDeviceId; }

bool reusesGivenSource(const VideoSource* given, int32_t chosenKind) {
    return given != nullptr && chosenKind != kVideoFileKind && given->deviceId() == chosenKind;
}

// The batch is taken by value, sorted, then moved to the end, so earlier batches keep their place.
void PictureImportList::addBatch(std::vector<std::string> batch) {
    orderByTrailingNumbers(batch);
    paths_.insert(paths_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

// extension() includes the dot and is lowercased through unsigned char, so ".JPG" matches. A name
// without an extension gives "" and is rejected.
bool isImportablePicture(std::string_view path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

std::vector<std::string> picturesOfFolder(const std::string& folder) {
    std::vector<std::string> pictures;
    std::error_code error;
    // An error while opening or advancing ends the loop, returning whatever was gathered; an entry
    // whose type cannot be read is skipped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isImportablePicture(it->path().string()))
            pictures.push_back(it->path().string());
    }
    // Sorted by the full path string, byte by byte.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

std::vector<std::string> importablePictures(const std::vector<std::string>& paths) {
    std::vector<std::string> pictures;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(pictures),
                 [](const std::string& path) { return isImportablePicture(path); });
    return pictures;
}

// The results are string numbers, not counts. A filesystem error while checking the "pictures"
// folder counts as missing.
int32_t importNextProblem(ImportKind kind, const std::string& importFolder, size_t pictureCount) {
    if (kind == ImportKind::savedPictureSet) {
        std::error_code error;
        const bool hasPictures = !importFolder.empty() && fs::is_directory(fs::path(importFolder) / "pictures", error);
        return hasPictures ? 0 : 280;
    }
    return pictureCount == 0 ? 256 : 0;
}

// Example with the default settings: screen height 1040 leaves room 1040 − 70 − 100 − 72 = 798. A
// 1920×1080 frame scales by 798/1080 ≈ 0.739 to 1418×798, with the width truncated and at least 1.
// A frame that already fits, or room ≤ 0, keeps the frame size.
PreviewSize fitPreview(int32_t frameWidth, int32_t frameHeight, int32_t screenHeight,
                       const rotalux::Settings& settings) {
    if (frameWidth <= 0 || frameHeight <= 0) return {};
    const int32_t room = screenHeight - settings.getInt("View", "WindowBorder", 70) -
                         settings.getInt("View", "TopPartHeight", 100) -
                         settings.getInt("View", "BottomPartHeight", 72);
    if (room <= 0 || frameHeight <= room) return {frameWidth, frameHeight};
    const double scale = static_cast<double>(room) / frameHeight;
    return {std::max(1, static_cast<int32_t>(frameWidth * scale)), room};
}

PreviewSize storedPreviewSize(const rotalux::Settings& settings) {
    return {settings.getInt("View", "PreviewControlWidth", 640), settings.getInt("View", "PreviewControlHeight", 480)};
}

// Canon shows only the camera button, Nikon no button, a webcam only the webcam button; every
// other kind gets the inline text and no buttons.
CameraSettingsTexts cameraSettingsTexts(int32_t kind) {
    using rotalux::loadString;
    if (kind == VideoSource::kCanonDeviceId) return {loadString(270), loadString(271), false, true};
    if (kind == VideoSource::kNikonDeviceId) return {loadString(270), loadString(271), false, false};
    if (isWebcamKind(kind)) return {loadString(269), loadString(272), true, false};
    // The demo turntable and a played video have no device settings to open.
    return {loadString(269),
            "1.演示转盘和转盘视频无需设置设备，预览中是它们的实时画面。\n"
            "2.请点击'下一步(N) >'进入主界面，点击'录制'开始录制。\n",
            false, false};
}

}  // namespace Vortiq
