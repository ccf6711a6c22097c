#pragma once
// The seam between the main capture window and the dialogs that choose and prepare its
// frame source (they live with the devices and are handed to the window at start-up): the
// choice at start-up and after a source failure, and the window's "< 上一步".
//
// Both calls run modal dialogs on the user-interface thread. While they run the dialogs
// drive the engine; on return the engine is paused without a source and its messages go to
// the owner given, and the window attaches whatever source it keeps.

#include <functional>
#include <memory>

class QWidget;

namespace rotalux {
class MessageSink;
}

namespace Vortiq {
class System;
class VideoSource;
}  // namespace Vortiq

class SourceWorkflow {
public:
    enum class Outcome {
        cancelled,  // the user cancelled: at start-up the program ends; on "< 上一步" nothing changed
        camera,     // a live source was chosen and set up
        imported,   // the engine holds an imported animation (no source)
    };

    struct Choice {
        Outcome outcome = Outcome::cancelled;
        // With camera: the new source, or null when the window's current source stays.
        std::unique_ptr<Vortiq::VideoSource> source;
    };

    // The window's steps that follow an accepted import, while they exist.
    struct ImportSteps {
        // The removal of the frames beyond one turn (a video imported without auto-remove).
        std::function<void()> removeExtraFrames;
        // The save dialog flow for the imported animation: true sends the user back to the
        // source selection, false goes on into the main window.
        std::function<bool()> saveImported;
    };

    virtual ~SourceWorkflow() = default;

    // Start-up and after a source failure (the failed source is already closed).
    virtual Choice chooseFrameSource(Vortiq::System& engine, rotalux::MessageSink* owner, QWidget* parent,
                                     const ImportSteps& steps) = 0;
    // "< 上一步": the camera settings for the current source (null after an import), from
    // where the user may go back to the source selection.
    virtual Choice previousStep(Vortiq::System& engine, rotalux::MessageSink* owner, Vortiq::VideoSource* current,
                                QWidget* parent, const ImportSteps& steps) = 0;
};
