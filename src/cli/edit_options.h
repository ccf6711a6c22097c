#pragma once
// The picture edits of the command line, applied to the loaded or recorded animation before
// it is published, through the same editing logic as the dialogs.

#include "cli/command_options.h"

namespace rotalux {
class Settings;
}
namespace Vortiq {
class Animation;
}

namespace rotalux::cli {

class CommandReporter;

// True when there was nothing to do or every step succeeded; false after reporting the
// error of the failed step.
bool applyCommandEdits(const CommandOptions& options, Vortiq::Animation& animation, Settings& settings,
                       CommandReporter& reporter);

// The size of the first root picture after edits that change it (crop, quarter turns);
// nullopt when the options change no size or the picture cannot be read.
std::optional<PictureSize> editedPictureSize(const CommandOptions& options, const Vortiq::Animation& animation);

}  // namespace rotalux::cli
