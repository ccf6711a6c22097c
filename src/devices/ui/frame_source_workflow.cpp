/*
 * Runs the choice of frame source as a loop of two modal dialogs: the source selection, then
 * either the camera set-up for a live source or the import loaded into the engine. Each Previous
 * or back from a later step reopens a new selection dialog. The Choice it returns carries the
 * outcome and, when the selection created the source, its ownership. Both public entries finish by
 * detaching the engine's source and handing engine messages back to the owner, because the dialogs
 * take both over while they run.
 */
#include "devices/ui/frame_source_workflow.h"

#include "capture/system.h"
#include "capture/video_source.h"
#include "core/settings.h"
#include "devices/ui/camera_settings_dlg.h"
#include "devices/ui/frame_source_factory.h"
#include "devices/ui/select_camera_dlg.h"
#include "devices/ui/set_camera_dlg.h"
#include "devices/ui/webcam_controls_dlg.h"
#include "storage/picture_pathes_animation_loader.h"
#include "storage/xml_animation_loader.h"

using Vortiq::ImportKind;

CFrameSourceWorkflow::CFrameSourceWorkflow() : CFrameSourceWorkflow(Options{}) {}

CFrameSourceWorkflow::CFrameSourceWorkflow(Options options)
    : settings_(options.settings != nullptr ? *options.settings : rotalux::Settings::instance()),
      factory_(options.factory),
      services_(options.messages, options.files),
      screenHeight_(options.screenHeight),
      screenWidth_(options.screenWidth) {
    // Without a given factory, one is made here and given the Qt dialogs as webcam and camera
    // settings handlers.
    if (factory_ == nullptr) {
        ownFactory_ = std::make_unique<Vortiq::FrameSourceFactory>();
        ownFactory_->setDeviceSettingsHandler(showWebcamControls);
        ownFactory_->setCameraSettingsHandler(showCameraSettings);
        factory_ = ownFactory_.get();
    }
}

CFrameSourceWorkflow::~CFrameSourceWorkflow() = default;

SourceWorkflow::Choice CFrameSourceWorkflow::chooseFrameSource(Vortiq::System& engine, rotalux::MessageSink* owner,
                                                               QWidget* parent, const ImportSteps& steps) {
    // Null means there is no current source the selection could reuse.
    Choice choice = chooseFromSelection(engine, nullptr, parent, steps);
    engine.attachSource(nullptr);
    engine.setOwner(owner);
    return choice;
}

SourceWorkflow::Choice CFrameSourceWorkflow::previousStep(Vortiq::System& engine, rotalux::MessageSink* owner,
                                                          Vortiq::VideoSource* current, QWidget* parent,
                                                          const ImportSteps& steps) {
    Choice choice;
    // An imported animation has no source to set up: straight back to the selection.
    const int code = current != nullptr ? setUpCamera(engine, current, parent) : CSetCameraDlg::kExitPrevious;
    if (code == CSetCameraDlg::kExitNext) {
        rememberDevice(current);
        // The caller already owns the current source, so the choice carries no source of its own.
        choice.outcome = Outcome::camera;
    } else if (code == CSetCameraDlg::kExitPrevious) {
        // The current source is passed as the given one, so the selection may reuse it instead of
        // opening the device again.
        choice = chooseFromSelection(engine, current, parent, steps);
    }
    engine.attachSource(nullptr);
    engine.setOwner(owner);
    return choice;
}

SourceWorkflow::Choice CFrameSourceWorkflow::chooseFromSelection(Vortiq::System& engine, Vortiq::VideoSource* given,
                                                                 QWidget* parent, const ImportSteps& steps) {
    // Repeats until the user finishes or cancels; each round builds a new selection dialog with
    // the same shared flag and services.
    for (;;) {
        CSelectCameraDlg::Options options;
        options.settings = &settings_;
        options.engine = &engine;
        options.givenSource = given;
        options.maySwitchInputType = &maySwitchInputType_;
        options.factory = factory_;
        options.messages = &services_.messages();
        options.files = &services_.files();
        options.screenHeight = screenHeight_;
        options.screenWidth = screenWidth_;
        CSelectCameraDlg selection(options, parent);
        // Any exit but Next, Cancel included, gives an empty choice.
        if (selection.exec() != CSelectCameraDlg::kExitNext) return {};

        if (settings_.inputType() == Vortiq::kImportInput) {
            // A rejected import or an import step that asks to go back returns to the selection.
            if (loadImport(engine, selection, parent, steps) == Step::back) continue;
            return {Outcome::imported, nullptr};
        }
        Vortiq::VideoSource* chosen = selection.chosenSource();
        // Taken before the set-up step; it is null when the selection reused the given source.
        std::unique_ptr<Vortiq::VideoSource> created = selection.takeCreatedSource();
        const int code = setUpCamera(engine, chosen, parent);
        if (code == CSetCameraDlg::kExitNext) {
            rememberDevice(chosen);
            return {Outcome::camera, std::move(created)};
        }
        // After Previous or Cancel, a source made by this selection is closed, and it is destroyed
        // at the end of the round.
        if (created) created->close();
        if (code == CSetCameraDlg::kExitCancel) return {};
    }
}

int CFrameSourceWorkflow::setUpCamera(Vortiq::System& engine, Vortiq::VideoSource* source, QWidget* parent) {
    CSetCameraDlg::Options options;
    options.settings = &settings_;
    options.engine = &engine;
    options.source = source;
    options.messages = &services_.messages();
    options.screenHeight = screenHeight_;
    options.screenWidth = screenWidth_;
    CSetCameraDlg dialog(options, parent);
    return dialog.exec();
}

CFrameSourceWorkflow::Step CFrameSourceWorkflow::loadImport(Vortiq::System& engine, const CSelectCameraDlg& dialog,
                                                            QWidget* parent, const ImportSteps& steps) {
    // The engine is reset and paused before the loaders fill its animation.
    engine.reset();
    engine.pause();
    Vortiq::Animation& animation = engine.animation();
    const ImportKind kind = dialog.importKind();
    std::vector<Vortiq::MissingBranchPicture> missing;
    if (kind == ImportKind::savedPictureSet) {
        const std::string folder = dialog.importFolder();
        const std::string fileName = dialog.dataFileName();
        if (Vortiq::XmlAnimationLoader(settings_, animation, folder, fileName).load())
            missing = Vortiq::leaveOutMissingBranchPictures(animation);
    } else {
        Vortiq::PicturePathesAnimationLoader(animation, dialog.picturePaths()).load();
    }
    // An import the engine would not accept gets a warning and goes back to the selection.
    if (!Vortiq::importAccepted(animation)) {
        services_.messages().warn(parent, stringText(256));
        return Step::back;
    }
    // Branch pictures that are gone: said once, and the rest of the animation opens.
    if (!missing.empty()) services_.messages().warn(parent, QString::fromStdString(Vortiq::missingBranchPicturesMessage(missing)));
    // The extra-frames step runs only for a video import when the AutoRemove setting (default
    // true) is off and the caller supplied the step.
    if (kind == ImportKind::videoFile && !settings_.getBool("App", "AutoRemove", true) && steps.removeExtraFrames)
        steps.removeExtraFrames();
    // A save step that returns true also goes back to the selection.
    if (steps.saveImported && steps.saveImported()) return Step::back;
    return Step::done;
}

void CFrameSourceWorkflow::rememberDevice(Vortiq::VideoSource* source) {
    std::string name;
    // The name is stored only when the source reports one.
    if (source != nullptr && source->deviceName(name)) settings_.setString("View", "LastDeviceName", name);
}
