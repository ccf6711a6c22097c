#pragma once
// The recording commands: record (any source, the user's settings) and demo (the demo
// turntable with a short turn, leaving the user's settings as they were).

#include "cli/commands.h"

namespace rotalux::cli {

int runRecord(const CommandOptions& options, Console& console, const CommandEnvironment& environment);
int runDemo(const CommandOptions& options, Console& console, const CommandEnvironment& environment);

// The recording time limit in clock milliseconds: --seconds when given; by hand a video
// runs to its end and a live source 60 s; a turn 1.5 stored periods, so the engine's own
// time-out (1.25 periods after the turntable starts) normally comes first.
std::optional<uint32_t> recordingLimitMs(const CommandOptions& options, const Settings& settings);

}  // namespace rotalux::cli
