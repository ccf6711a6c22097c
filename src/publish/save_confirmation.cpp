/*
 * Builds the confirmation data of a finished save from the settings and the output path, derives
 * the publishing wizard's paths from it and registers the program's .swf player.
 */
#include "publish/save_confirmation.h"

#include <filesystem>

#include "core/settings.h"
#include "publish/flash_player_launch.h"
#include "publish/swf_association.h"

namespace Vortiq {

SaveConfirmation SaveConfirmation::forSave(const rotalux::Settings& settings, SaveType type, std::string outputPath) {
    SaveConfirmation info;
    info.type = type;
    info.outputPath = std::move(outputPath);
    // The form defaults to the single file when the key is absent.
    info.singleSwf = settings.getBool("Flash", "SingleSwf", true);
    if (type == SaveType::pictures)
        info.selectPath = (std::filesystem::path(info.outputPath) / "animationData.xml").string();
    else
        info.selectPath = info.outputPath;
    return info;
}

WizardTarget wizardTarget(const SaveConfirmation& info) {
    // Exactly one of the two wizard paths is set, and it is the output path.
    if (info.singleSwf) return {{}, info.outputPath};
    return {info.outputPath, {}};
}

bool registerPlayerAssociation(std::string* error) { return registerSwfAssociation(swfPlayerProgram(), error); }

}  // namespace Vortiq
