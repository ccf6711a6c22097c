/*
 * Builds the per-section picture settings. GIF defaults to 360 by 270 and every other section to
 * 480 by 360. Only the Pictures section allows sides up to kMaxPicturesImageSide instead of
 * kMaxPageImageSide.
 */
#include "core/settings_values.h"

namespace rotalux::setting {
namespace {

bool isGif(std::string_view section) { return section == "GIF"; }

int32_t maxSide(std::string_view section) {
    return section == "Pictures" ? kMaxPicturesImageSide : kMaxPageImageSide;
}

}  // namespace

IntSetting imageWidth(std::string_view section) {
    return {section, "ImageWidth", isGif(section) ? 360 : 480, 1, maxSide(section)};
}

IntSetting imageHeight(std::string_view section) {
    return {section, "ImageHeight", isGif(section) ? 270 : 360, 1, maxSide(section)};
}

IntSetting jpegQuality(std::string_view section) { return {section, "JpegQuality", 90, 0, 100}; }

IntSetting enlargeScale(std::string_view section) { return {section, "EnlargeScale", 2, 1, 4}; }

}  // namespace rotalux::setting
