#pragma once
// What the save confirmation shows after a successful save and what its buttons do, apart
// from the widgets: which buttons a type offers, the file the folder button selects, the
// arguments of the publishing wizard and the .swf association made on every opening.

#include <string>

#include "publish/save_types.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

struct SaveConfirmation {
    SaveType type = SaveType::flash;
    // The file or folder the save wrote (a .swf, a Flash data folder, a .gif, a .html, a
    // picture folder).
    std::string outputPath;
    // What "打开所在文件夹" selects in the file manager: the picture set's animationData.xml,
    // else the output itself.
    std::string selectPath;
    bool singleSwf = true;  // Flash only: one .swf rather than a data folder

    // The confirmation of a save of this type to this path; the Flash form comes from
    // Flash/SingleSwf, as the save wrote it.
    static SaveConfirmation forSave(const rotalux::Settings& settings, SaveType type, std::string outputPath);
};

// "播放动画" is offered for every type but Pictures (a folder has nothing to play).
inline bool offersPlay(SaveType type) { return type != SaveType::pictures; }
// "发布向导" only for Flash.
inline bool offersWizard(SaveType type) { return type == SaveType::flash; }

// The wizard's two paths: the data folder (folder form) or the .swf (single file).
struct WizardTarget {
    std::string dataFolder;
    std::string singleFile;
};
WizardTarget wizardTarget(const SaveConfirmation& info);

// Makes the program's .swf player the user's handler of .swf files; rewriting the same
// values changes nothing. Failures are ignored by the confirmation (a convenience), but
// returned for the record.
bool registerPlayerAssociation(std::string* error = nullptr);

}  // namespace Vortiq
