#pragma once
// Writing a recording as the Pictures output: the root key frames within one turn are
// selected, the save settings are recorded as the save settings dialog would on OK, and the
// folder gets pictures/<i>.jpg and animationData.xml.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/animation.h"
#include "core/settings.h"

namespace rotalux::cli {

struct PictureSave {
    std::string folder;
    // The recorded frame size, used as the picture size unless keepStoredSize.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    bool keepStoredSize = false;
    // An existing recording in the folder is replaced only when asked.
    bool overwrite = false;
};

// A folder under the data root's Pictures output named after the local time
// (20240131_142501), with "_2", "_3", ... added when that name is taken. Created here.
std::string newOutputFolder(const Settings& settings, std::string* error);

// Selects every kept root key frame, writes the save settings and exports the pictures,
// built beside the folder's old ones and put in their place when complete. Returns the
// number of pictures written, or -1 with a message (also for a recording already in the
// folder, unless save.overwrite).
int64_t savePictures(Settings& settings, Vortiq::Animation& animation, const PictureSave& save, std::string* error);

}  // namespace rotalux::cli
