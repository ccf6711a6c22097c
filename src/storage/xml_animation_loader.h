#pragma once

#include <string>

#include "storage/animation_loader.h"
#include "storage/animation_serializer.h"

namespace Vortiq {

// A saved Pictures output: the data file folder + "/" + fileName, with the pictures in
// folder + "/pictures". The folder and file name are the strings the selection dialog
// keeps; they are read when load() runs.
class XmlAnimationLoader : public AnimationLoader, public AnimationSerializer {
public:
    XmlAnimationLoader(Animation& animation, const std::string& folder, const std::string& fileName)
        : animation_(animation), folder_(folder), fileName_(fileName) {}
    XmlAnimationLoader(rotalux::Settings& settings, Animation& animation, const std::string& folder,
                       const std::string& fileName)
        : AnimationSerializer(settings, {}), animation_(animation), folder_(folder), fileName_(fileName) {}

    // readAnimationData's result: false leaves the animation as it was.
    bool load() override { return readAnimationData(fileName_, animation_, folder_); }

private:
    Animation& animation_;
    const std::string& folder_;
    const std::string& fileName_;
};

}  // namespace Vortiq
