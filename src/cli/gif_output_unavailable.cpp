// The GIF output for a build without the GIF builder: the command line refuses GIF targets
// with a clear message before anything is written.

#include "cli/gif_output.h"

namespace rotalux::cli {

bool gifOutputAvailable() { return false; }

Vortiq::OutputExport gifExport(Settings&, GifOutcome& outcome) {
    return [&outcome](const Vortiq::SaveRequest&, Vortiq::Animation&) {
        outcome.error = "the GIF output is not available in this build";
        return false;
    };
}

}  // namespace rotalux::cli
