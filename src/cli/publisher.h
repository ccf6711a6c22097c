#pragma once
// Publishing an animation from the command line the way the save dialogs do it: for each
// output the target is checked and prepared, the root key frames are selected, the save
// settings keys are written, and the save runs on the save thread with its progress shown.

#include <string>
#include <vector>

#include "capture/animation.h"
#include "cli/command_options.h"
#include "cli/event_reporters.h"
#include "core/settings.h"

namespace rotalux::cli {

struct PublishInput {
    Settings& settings;
    Vortiq::Animation& animation;
    PictureSize sourceSize;  // of the recorded or first imported picture; 0 x 0 when unknown
};

// Publishes to every target in order and stops at the first failure, which is reported.
// Returns the exit status: kExitSuccess, or kExitFailure.
int publishTargets(const PublishChoices& choices, const std::vector<PublishTarget>& targets, const PublishInput& input,
                   CommandReporter& reporter);

// The path made absolute (the working folder's meaning at the time of the call), as the
// settings keep folders and the folder helpers expect them.
std::string absolutePath(const std::string& path);

// A string-table text on one line, for a terminal.
std::string oneLine(std::string text);

// The save dialog's write probe: a temporary file is created in the folder, written, found
// and removed again.
bool probeWritable(const std::string& folder);

}  // namespace rotalux::cli
