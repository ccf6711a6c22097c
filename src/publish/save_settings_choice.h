#pragma once
// The keys the save settings dialog and the logo dialog write on OK, filled from what the
// dialogs propose and what a front end chose, so that a save from the command line reads
// its settings exactly as one from the desktop does.

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "publish/publish_request.h"

namespace Vortiq {

struct SaveSettingsValues {
    SaveType type = SaveType::pictures;
    int32_t width = 0;
    int32_t height = 0;
    int32_t quality = 90;      // all but GIF
    int32_t enlargeScale = 2;  // HTML5
    int32_t rootFrames = 0;
    int32_t delayMs = 200;     // GIF
    bool limitFileSize = true;  // GIF
    int64_t maxFileSize = 3145728;
    std::string lastSaveDir;
};

// The dialog's proposal for the target, with the choices applied. candidates is the number
// of root key frames not marked deleted; sourceSize the recorded (or first imported)
// picture's size, which a Pictures output takes unless a size is chosen. The root count
// defaults to min(DefaultRootFrames, candidates); HTML5 and GIF outputs cannot show a
// frame twice, so a larger count is cut to the candidates.
SaveSettingsValues proposeSaveSettings(const rotalux::Settings& settings, const PublishTarget& target,
                                       const PublishChoices& choices, int32_t candidates, PictureSize sourceSize);

// Save/FileType and the type's section as the dialog writes them on OK. False when the
// settings file cannot be written.
bool writeSaveSettings(rotalux::Settings& settings, const SaveSettingsValues& values);

// The "Logo" section as the logo dialog writes it on OK with the box texts replaced by the
// choices: the positions stay where they were stored, and an empty address or text resets
// its keys. A local logo that does not exist or is no picture is refused with a message
// before anything is written (the dialog asks whether to go on without it); a web address
// is fetched when an output is built.
bool writeLogoSettings(rotalux::Settings& settings, const PublishChoices& choices, std::string* error);

}  // namespace Vortiq
