#pragma once
// The Pictures output: a folder with pictures/<i>.jpg for every entry of the export frame
// list, animationData.xml beside them, and the music and logo copies.

#include <string>

#include "capture/animation.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// Creates the folder (one level) and its "pictures" subfolder when missing, writes the
// pictures at the "Pictures" section's size and quality, then the data file. False with
// a message when a folder, a picture or the data file cannot be written.
bool exportPictures(const Animation& animation, const std::string& folder, std::string* error = nullptr);
bool exportPictures(rotalux::Settings& settings, const Animation& animation, const std::string& folder,
                    std::string* error = nullptr);

}  // namespace Vortiq
