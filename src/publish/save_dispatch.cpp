/*
 * Picks the export for a save request by output type. A non-empty slot in the given exports is
 * called; an empty slot falls back to a built-in builder for Flash, HTML5 and Pictures.
 */
#include "publish/save_dispatch.h"

#include "publish/flash_builder.h"
#include "publish/html5_builder.h"
#include "publish/player_source_generator.h"
#include "publish/pictures_export.h"

namespace Vortiq {

bool runExport(const SaveRequest& request, Animation& animation, const OutputExports& exports) {
    const OutputExport* chosen = nullptr;
    switch (request.type) {
        case SaveType::flash:
            chosen = request.singleSwf ? &exports.flashSingleFile : &exports.flashFolder;
            // A given export is called at the end; an empty one leaves the choice to the
            // single-file flag.
            if (*chosen) break;
            if (request.singleSwf)
                return PlayerSourceGenerator().build(request.outputPath, animation.sequences(), animation.snapshots());
            return FlashBuilder().build(request.outputPath, animation.sequences(), animation.snapshots());
        // GIF has no built-in fallback: an empty slot makes the final test return false.
        case SaveType::gif: chosen = &exports.gif; break;
        case SaveType::html5:
            if (!exports.html5) return Html5Builder().build(request.outputPath, animation.sequences(), animation.snapshots());
            chosen = &exports.html5;
            break;
        case SaveType::pictures:
            if (!exports.pictures) return exportPictures(animation, request.outputPath);
            chosen = &exports.pictures;
            break;
    }
    // chosen stays null for a type no case lists, which also returns false.
    return chosen && *chosen && (*chosen)(request, animation);
}

}  // namespace Vortiq
