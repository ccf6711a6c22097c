#pragma once
// Making the frame source a command line names. Each kind of source is one branch here, so
// a device added later (the webcam) plugs in without touching the recorder.

#include <functional>
#include <memory>
#include <string>

#include "capture/demo_turntable_scene.h"
#include "capture/video_source.h"
#include "cli/command_options.h"

namespace rotalux::cli {

struct SourceContext {
    Settings& settings;
    Clock& clock;
    bool byHand = false;
};

struct MadeSource {
    std::unique_ptr<Vortiq::VideoSource> source;
    std::string error;  // why there is no source
};

using SourceFactory = std::function<MadeSource(const SourceSpec&, const SourceContext&)>;

// The demo turntable as the recorder shows it. On the turntable it turns once in the
// stored Turn/Period, so the engine's expectation and the scene agree. By hand it stands
// still while a hand reaches in from the left and leaves (nothing changes), then a hand
// reaches in from the right and opens the lid: a by-hand recording takes the first picture
// and one more after the lid has opened.
Vortiq::DemoTurntableParameters demoParameters(const Settings& settings, bool byHand);

// The sources of this build: the demo turntable, video files; webcams are refused with a
// message until their source exists.
MadeSource makeSource(const SourceSpec& spec, const SourceContext& context);

}  // namespace rotalux::cli
