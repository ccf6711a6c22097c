/*
 * Writes the Pictures output: the frames picked by AnimationSerializer::collectExportFrames become
 * JPEG files in a "pictures" subfolder, at the size and quality of the serializer's "Pictures"
 * section, and the data file is written afterwards beside that subfolder; the first failure stops
 * the export.
 */
#include "publish/pictures_export.h"

#include <filesystem>

#include "core/paths.h"
#include "core/settings.h"
#include "storage/animation_serializer.h"

namespace Vortiq {

namespace fs = std::filesystem;

namespace {

// Success is judged by whether a directory exists afterwards, not by create_directory's result, so
// an existing folder passes and a file standing at path fails.
bool makeFolder(const std::string& path, std::string* error) {
    std::error_code code;
    fs::create_directory(path, code);
    if (fs::is_directory(path, code)) return true;
    if (error) *error = "cannot create the folder " + path;
    return false;
}

}  // namespace

bool exportPictures(const Animation& animation, const std::string& folder, std::string* error) {
    return exportPictures(rotalux::Settings::instance(), animation, folder, error);
}

bool exportPictures(rotalux::Settings& settings, const Animation& animation, const std::string& folder,
                    std::string* error) {
    AnimationSerializer serializer(settings, "Pictures");
    std::vector<KeyFrame*> list = AnimationSerializer::collectExportFrames(animation);
    const std::string pictures = rotalux::joinPath(folder, "pictures");
    // The parent is made first; short-circuiting keeps the message of the first folder that fails.
    if (!makeFolder(folder, error) || !makeFolder(pictures, error)) return false;
    if (!AnimationSerializer::writePictures(list, pictures, serializer.imageWidth, serializer.imageHeight,
                                            serializer.jpegQuality, error))
        return false;
    if (!serializer.writeAnimationData(list, animation.sequences(), folder)) {
        if (error) *error = "cannot write " + rotalux::joinPath(folder, "animationData.xml");
        return false;
    }
    return true;
}

}  // namespace Vortiq
