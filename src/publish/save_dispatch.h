#pragma once
// Which export a save runs, by output type. The builders of the other outputs plug in
// here; the Pictures export is built in.

#include <functional>
#include <string>

#include "capture/animation.h"
#include "publish/save_types.h"

namespace Vortiq {

struct SaveRequest {
    std::string outputPath;
    SaveType type = SaveType::flash;
    bool singleSwf = true;
};

// An export returns false on failure.
using OutputExport = std::function<bool(const SaveRequest&, Animation&)>;

struct OutputExports {
    // Empty: FlashBuilder, or PlayerSourceGenerator for the single file, with the
    // process-wide settings.
    OutputExport flashFolder;
    OutputExport flashSingleFile;
    // Empty: Html5Builder with the process-wide settings.
    OutputExport html5;
    OutputExport gif;
    // Empty: exportPictures with the process-wide settings.
    OutputExport pictures;
};

// Runs the export the request's type (and, for Flash, the single-file flag) chooses;
// false when it fails or no export is given for it.
bool runExport(const SaveRequest& request, Animation& animation, const OutputExports& exports);

}  // namespace Vortiq
