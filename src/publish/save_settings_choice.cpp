/*
 * Turns stored settings and a front end's choices into the values the save and logo dialogs would
 * write, and writes them. proposeSaveSettings layers its sources: first a stored value, then the
 * source size for a Pictures output, then whatever was chosen. Both writers attempt every key and
 * return false if any write failed. writeLogoSettings checks the logo and music first and writes
 * nothing when either is refused.
 */
#include "publish/save_settings_choice.h"

#include <algorithm>
#include <filesystem>

#include "core/settings_values.h"

namespace Vortiq {

using rotalux::Settings;

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDefaultRootFrames = 30;
constexpr int32_t kDefaultDelayMs = 200;
constexpr int32_t kDefaultMaxFileSize = 3145728;
constexpr int32_t kDefaultFontSize = 24;
constexpr int32_t kCentreUnset = 0;
constexpr int32_t kOpaque = 100;

PictureSize storedSize(const Settings& settings, SaveType type) {
    // A stored size outside what the output can take proposes the default instead.
    const std::string_view section = saveTypeSection(type);
    return {rotalux::setting::imageWidth(section).read(settings), rotalux::setting::imageHeight(section).read(settings)};
}

// The folder proposed next time: a folder target's parent, a file target's folder.
std::string lastSaveDirOf(const PublishTarget& target) {
    if (target.type == SaveType::html5) return {};  // the builder writes it after the page
    // With a trailing separator the path has no file name, so one more parent is taken. Both
    // "out/set/" and "out/a.gif" give "out". A bare "a.gif" has no parent, so the target path
    // itself is returned.
    const fs::path path = fs::path(target.path).lexically_normal();
    const fs::path parent = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
    return parent.empty() ? target.path : parent.string();
}

bool endsWithAnyCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool isWebAddress(std::string_view address) {
    auto startsAnyCase = [&](std::string_view prefix) {
        return address.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsAnyCase("http://") || startsAnyCase("https://");
}

bool isLogoPicture(const std::string& path) {
    std::error_code code;
    const bool named = endsWithAnyCase(path, ".jpg") || endsWithAnyCase(path, ".png") ||
                       endsWithAnyCase(path, ".gif") || endsWithAnyCase(path, ".jpeg");
    return named && fs::is_regular_file(path, code);
}

}  // namespace

SaveSettingsValues proposeSaveSettings(const Settings& settings, const PublishTarget& target,
                                       const PublishChoices& choices, int32_t candidates, PictureSize sourceSize) {
    const std::string section(saveTypeSection(target.type));
    SaveSettingsValues values;
    values.type = target.type;
    PictureSize size = storedSize(settings, target.type);
    // A Pictures output takes the recorded size only when both sides are positive, and a chosen
    // size overrides both.
    if (target.type == SaveType::pictures && sourceSize.width > 0 && sourceSize.height > 0) size = sourceSize;
    if (choices.size) size = *choices.size;
    values.width = size.width;
    values.height = size.height;
    values.quality = choices.quality.value_or(settings.getInt(section, "JpegQuality", 90));
    // The dialog's enlargement list starts at "2" whatever was stored.
    values.enlargeScale = choices.enlargeScale.value_or(2);
    // With DefaultRootFrames 30 and 12 candidates, the proposal is 12. A chosen 20 stays 20 for
    // Pictures and Flash but is cut to 12 for the other types.
    const int32_t proposed = std::min(settings.getInt(section, "DefaultRootFrames", kDefaultRootFrames), candidates);
    values.rootFrames = choices.rootFrames.value_or(proposed);
    if (target.type != SaveType::pictures && target.type != SaveType::flash)
        values.rootFrames = std::min(values.rootFrames, candidates);
    values.delayMs = choices.delayMs.value_or(settings.getInt(section, "Delay", kDefaultDelayMs));
    values.limitFileSize = settings.getBool(section, "LimitFileSize", true);
    values.maxFileSize = settings.getInt(section, "MaxFileSize", kDefaultMaxFileSize);
    // A chosen size of 0 or less turns the limit off and keeps the stored MaxFileSize. A positive
    // one turns the limit on and replaces the size.
    if (choices.maxFileSize) {
        values.limitFileSize = *choices.maxFileSize > 0;
        if (values.limitFileSize) values.maxFileSize = *choices.maxFileSize;
    }
    values.lastSaveDir = lastSaveDirOf(target);
    return values;
}

bool writeSaveSettings(Settings& settings, const SaveSettingsValues& values) {
    const std::string section(saveTypeSection(values.type));
    // Each write is attempted even after one fails, because &= does not short-circuit. The type is
    // stored as its integer value, which the settings logic reads back from Save/FileType.
    bool written = settings.setInt("Save", "FileType", static_cast<int>(values.type));
    written &= settings.setInt(section, "ImageWidth", values.width);
    written &= settings.setInt(section, "ImageHeight", values.height);
    if (values.type == SaveType::html5) written &= settings.setInt(section, "EnlargeScale", values.enlargeScale);
    // GIF sections get the size limit and delay, and every other type gets JpegQuality instead.
    if (values.type == SaveType::gif) {
        written &= settings.setBool(section, "LimitFileSize", values.limitFileSize);
        written &= settings.setInt(section, "MaxFileSize", static_cast<int>(values.maxFileSize));
        written &= settings.setInt(section, "Delay", values.delayMs);
    } else {
        written &= settings.setInt(section, "JpegQuality", values.quality);
    }
    written &= settings.setInt(section, "RootFrames", values.rootFrames);
    written &= settings.setString(section, "LastSaveDir", values.lastSaveDir);
    return written;
}

bool writeLogoSettings(Settings& settings, const PublishChoices& choices, std::string* error) {
    // Each text comes from the choices when given, else from what is stored, so an unset choice
    // writes the stored value back unchanged.
    const std::string address = choices.logo.value_or(settings.getString("Logo", "Address"));
    const std::string text = choices.logoText.value_or(settings.getString("Logo", "Text"));
    const std::string music = choices.music.value_or(settings.getString("Logo", "Music"));
    if (!address.empty() && !isWebAddress(address) && !isLogoPicture(address)) {
        if (error)
            *error = "cannot load the logo picture " + address + " (a .jpg, .jpeg, .png or .gif file is needed)";
        return false;
    }
    // The music file is checked only when the choices name it; a stored music path is written back
    // without a check.
    if (!music.empty() && choices.music && !fs::is_regular_file(music)) {
        if (error) *error = "the music file " + music + " does not exist";
        return false;
    }
    // Alphas are clamped to 0..100, so a stored 150 becomes 100 and -5 becomes 0.
    const auto clampAlpha = [&](std::string_view key) {
        return std::clamp(settings.getInt("Logo", key, kOpaque), 0, kOpaque);
    };
    const bool hasLogo = !address.empty();
    const bool hasText = !text.empty();
    bool written = settings.setString("Logo", "Address", address);
    // Positions, font size and colour keep their stored values while the logo or text is present.
    // When it is empty they reset to kCentreUnset, kDefaultFontSize, colour 0 and kOpaque.
    written &= settings.setInt("Logo", "ImageCenterXPercent",
                               hasLogo ? settings.getInt("Logo", "ImageCenterXPercent", kCentreUnset) : kCentreUnset);
    written &= settings.setInt("Logo", "ImageCenterYPercent",
                               hasLogo ? settings.getInt("Logo", "ImageCenterYPercent", kCentreUnset) : kCentreUnset);
    written &= settings.setInt("Logo", "ImageAlpha", hasLogo ? clampAlpha("ImageAlpha") : kOpaque);
    written &= settings.setString("Logo", "Text", text);
    written &= settings.setInt("Logo", "TextCenterXPercent",
                               hasText ? settings.getInt("Logo", "TextCenterXPercent", kCentreUnset) : kCentreUnset);
    written &= settings.setInt("Logo", "TextCenterYPercent",
                               hasText ? settings.getInt("Logo", "TextCenterYPercent", kCentreUnset) : kCentreUnset);
    written &= settings.setInt("Logo", "FontSize",
                               hasText ? settings.getInt("Logo", "FontSize", kDefaultFontSize) : kDefaultFontSize);
    written &= settings.setInt("Logo", "TextColor", hasText ? settings.getInt("Logo", "TextColor", 0) : 0);
    written &= settings.setInt("Logo", "TextAlpha", hasText ? clampAlpha("TextAlpha") : kOpaque);
    written &= settings.setString("Logo", "Music", music);
    if (!written && error) *error = "cannot write the logo settings to " + settings.iniPath();
    return written;
}

}  // namespace Vortiq
