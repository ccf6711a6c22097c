/*
 * Holds the save settings dialog's state without widgets. The constructor numbers today's save and
 * loads a type. setType refills the fields from that type's section and proposes a path, while the
 * edit methods only change fields in memory. accept runs validate, then checkTarget, which may ask
 * questions, create folders and set lastSaveDir_, then selects the root frames and writes the
 * keys. values() converts dialog units back to stored ones.
 */
#include "publish/save_settings_logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "core/string_table.h"
#include "publish/publisher.h"
#include "publish/root_frame_selection.h"

namespace Vortiq {

namespace fs = std::filesystem;

using rotalux::loadString;
using rotalux::Settings;

namespace {

constexpr int32_t kDefaultRootFrames = 30;
constexpr int64_t kDefaultMaxFileSize = 3145728;
constexpr double kBytesPerMb = 1024.0 * 1024.0;

const std::string& defaultFolder(const Settings& settings, SaveType type) {
    switch (type) {
        case SaveType::flash: return settings.flashOutputFolder();
        case SaveType::gif: return settings.gifOutputFolder();
        case SaveType::pictures: return settings.picturesOutputFolder();
        case SaveType::html5: return settings.html5OutputFolder();
    }
    return settings.picturesOutputFolder();
}

std::string extensionOf(SaveType type) {
    switch (type) {
        case SaveType::gif: return ".gif";
        case SaveType::html5: return ".html";
        default: return ".swf";
    }
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string localDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion or a year before 1900 gives a fixed text. The 16-byte buffer holds eight
    // digits plus the terminator for four-digit years.
    if (localtime_r(&now, &local) == nullptr || local.tm_year < 0) return "19700101";
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

bool extensionAccepted(SaveType type, std::string extension) {
    extension = lower(std::move(extension));
    // Only one leading dot is dropped, so ".GIF" and "gif" both pass for GIF while "..gif" does
    // not.
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    switch (type) {
        case SaveType::gif: return extension == "gif";
        case SaveType::html5: return extension == "html";
        case SaveType::flash: return extension == "swf";
        case SaveType::pictures: return true;
    }
    return false;
}

SaveSettingsLogic::SaveSettingsLogic(Settings& settings, Sequence& root, PictureSize frameSize, std::string today)
    : settings_(settings), root_(root), frameSize_(frameSize), reference_(frameSize) {
    // candidates_ must be set before setType runs, because setType caps the proposed root count by
    // it.
    candidates_ = static_cast<int32_t>(root_.outputKeyFrames().size());
    // Any direction other than clockwise or counter-clockwise, including 0, is replaced by
    // clockwise.
    if (root_.triggerType != Sequence::kClockwise && root_.triggerType != Sequence::kCounterClockwise)
        root_.triggerType = Sequence::kClockwise;
    // If LastSaveDate equals today, the count continues from CountOfTheDay: a stored 2 becomes 3
    // and the name becomes today + "_3". On another day it restarts at 1. Both keys are written
    // when the dialog opens.
    const int32_t count =
        settings_.getString("Save", "LastSaveDate") == today ? settings_.getInt("Save", "CountOfTheDay", 0) + 1 : 1;
    settings_.setString("Save", "LastSaveDate", today);
    settings_.setInt("Save", "CountOfTheDay", count);
    name_ = today + "_" + std::to_string(count);
    const int stored = settings_.getInt("Save", "FileType", static_cast<int>(SaveType::flash));
    // Only stored values 1 to 4 are cast to a type; anything else opens on Flash.
    setType(stored >= 1 && stored <= 4 ? static_cast<SaveType>(stored) : SaveType::flash);
}

std::string SaveSettingsLogic::section() const { return std::string(saveTypeSection(type_)); }

bool SaveSettingsLogic::showsDirection() const {
    return settings_.inputType() == 2 && (type_ == SaveType::flash || type_ == SaveType::pictures);
}

void SaveSettingsLogic::setType(SaveType type) {
    type_ = type;
    const std::string s = section();
    const bool gif = type == SaveType::gif;
    // Unstored sizes default to 360x270 for GIF and 480x360 otherwise; a Pictures output then
    // takes the frame size.
    width_ = settings_.getInt(s, "ImageWidth", gif ? 360 : 480);
    height_ = settings_.getInt(s, "ImageHeight", gif ? 270 : 360);
    if (type == SaveType::pictures && frameSize_.width > 0 && frameSize_.height > 0) {
        width_ = frameSize_.width;
        height_ = frameSize_.height;
    }
    rootFrames_ = std::min(settings_.getInt(s, "DefaultRootFrames", kDefaultRootFrames), candidates_);
    quality_ = std::clamp(settings_.getInt(s, "JpegQuality", 90), 0, 99);
    // These come from the fixed Flash and GIF sections, not from the type's own section.
    singleSwf_ = settings_.getBool("Flash", "SingleSwf", true);
    limitFileSize_ = settings_.getBool("GIF", "LimitFileSize", true);
    // Stored bytes become megabytes, so the default 3145728 reads as 3.0.
    maxFileSizeMb_ = static_cast<double>(settings_.getInt("GIF", "MaxFileSize", kDefaultMaxFileSize)) / kBytesPerMb;
    // Speed is (1000 - Delay) / 10, clamped to 0..99. Delay 200 gives 80, and any Delay of 1000 or
    // more gives 0. values() maps back, so Delay 205 returns as 210.
    speed_ = std::clamp((1000 - settings_.getInt(s, "Delay", 200)) / 10, 0, 99);
    enlargementIndex_ = 0;  // the list shows "2" whatever was stored
    lastSaveDir_ = settings_.getString(s, "LastSaveDir");
    proposePath();
}

void SaveSettingsLogic::proposePath() {
    std::string folder = lastSaveDir_.empty() ? defaultFolder(settings_, type_) : lastSaveDir_;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // GIF, HTML5 and single-file Flash write one file with the extension. Pictures and multi-file
    // Flash get a folder with the bare name, and an empty folder leaves just the name.
    const bool file = type_ == SaveType::gif || type_ == SaveType::html5 || (type_ == SaveType::flash && singleSwf_);
    path_ = folder + name_ + (file ? extensionOf(type_) : "");
}

void SaveSettingsLogic::setSingleSwf(bool single) {
    singleSwf_ = single;
    proposePath();
}

void SaveSettingsLogic::editWidth(int32_t width) {
    width_ = width;
    // The 64-bit product keeps large sizes from overflowing. With a 640x480 reference, width 320
    // sets height 240, and the division truncates.
    if (keepAspect_ && reference_.width > 0)
        height_ = static_cast<int32_t>(static_cast<int64_t>(reference_.height) * width / reference_.width);
}

void SaveSettingsLogic::editHeight(int32_t height) {
    height_ = height;
    if (keepAspect_ && reference_.height > 0)
        width_ = static_cast<int32_t>(static_cast<int64_t>(reference_.width) * height / reference_.height);
}

void SaveSettingsLogic::setReferenceSize(PictureSize size) {
    reference_ = size;
    if (keepAspect_) editWidth(width_);
}

void SaveSettingsLogic::setChosenFile(const std::string& path) {
    path_ = fs::path(path).has_extension() ? path : path + extensionOf(type_);
}

std::optional<SaveSettingsLogic::Refusal> SaveSettingsLogic::validate() const {
    if (width_ <= 0) return Refusal{Field::width, loadString(242)};
    if (height_ <= 0) return Refusal{Field::height, loadString(243)};
    // With no candidates but some snapshots, only types that savesSnapshotsAlone accepts may save,
    // and the root-count checks are skipped.
    if (snapshotsAlone()) {
        if (!savesSnapshotsAlone(type_)) return Refusal{Field::rootFrames, snapshotsAloneRefusal()};
        return std::nullopt;  // no root picture to count
    }
    switch (checkRootCount(root_, rootFrames_, {type_, settings_.inputType()})) {
        case RootCountProblem::none: break;
        case RootCountProblem::tooFew: return Refusal{Field::rootFrames, loadString(239)};
        case RootCountProblem::tooMany: return Refusal{Field::rootFrames, loadString(240, candidates_)};
        case RootCountProblem::noDirection: return Refusal{Field::direction, loadString(241)};
    }
    // Even when checkRootCount finds no problem, an empty set of candidates is refused with the
    // too-few text.
    if (candidates_ == 0) return Refusal{Field::rootFrames, loadString(239)};
    return std::nullopt;
}

std::optional<SaveSettingsLogic::Refusal> SaveSettingsLogic::checkTarget(const Ask& ask) {
    // A refusal with an empty message means a question was answered No.
    if (path_.empty()) return Refusal{Field::path, loadString(245)};
    const fs::path target = fs::path(path_).lexically_normal();
    std::error_code code;
    const bool folderTarget = type_ == SaveType::pictures || (type_ == SaveType::flash && !singleSwf_);
    if (!folderTarget) {
        if (!extensionAccepted(type_, target.extension().string())) return Refusal{Field::path, loadString(329)};
        std::string folder = target.parent_path().string();
        if (folder.empty()) folder = ".";
        if (!fs::is_directory(folder, code)) {
            if (fs::exists(folder, code))  // a regular file where the folder should be
                return Refusal{Field::path, loadString(245)};
            if (!ask(loadString(244, folder))) return Refusal{Field::path, {}};
            if (!Settings::ensureDirectory(folder)) return Refusal{Field::path, loadString(245)};
        }
        // Writability is probed only after the folder is known to exist, whether it was found or
        // just created.
        if (!probeWritable(folder)) return Refusal{Field::path, loadString(246, folder)};
        if (fs::exists(target, code)) {
            if (fs::is_directory(target, code)) return Refusal{Field::path, loadString(248, target.string())};
            if (!ask(loadString(247, target.string()))) return Refusal{Field::path, {}};
            // Not removed here: the new output takes the old one's place only once it is
            // complete, so a save that fails leaves the old file as it was.
        }
        // HTML5 leaves lastSaveDir_ empty; other file targets remember their folder.
        lastSaveDir_ = type_ == SaveType::html5 ? std::string() : folder;
        return std::nullopt;
    }
    const std::string folder = target.string();
    // For folder targets, an existing plain file is refused. An existing folder is asked about
    // only if it already holds names this output writes. A missing folder is created without
    // asking.
    if (fs::exists(target, code) && !fs::is_directory(target, code)) return Refusal{Field::path, loadString(245)};
    if (fs::is_directory(target, code)) {
        bool clash = false;
        if (type_ == SaveType::flash) {
            for (const char* name : {"small", "big", "origin", "thumbnail.jpg", "animationData.xml"})
                clash = clash || fs::exists(target / name, code);
        } else {
            clash = fs::exists(target / "animationData.xml", code);
            // Pictures checks 0.jpg through (rootFrames_ - 1).jpg both directly and under
            // pictures/, stopping at the first clash.
            for (int32_t i = 0; i < rootFrames_ && !clash; ++i)
                clash = fs::exists(target / (std::to_string(i) + ".jpg"), code) ||
                        fs::exists(target / "pictures" / (std::to_string(i) + ".jpg"), code);
        }
        if (clash && !ask(loadString(249))) return Refusal{Field::path, {}};
    } else if (!Settings::ensureDirectory(folder)) {
        return Refusal{Field::path, loadString(245)};
    }
    if (!probeWritable(folder)) return Refusal{Field::path, loadString(246, folder)};
    // A trailing separator skips one more level, so the remembered folder is the target's parent.
    const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    lastSaveDir_ = parent.empty() ? folder : parent.string();
    return std::nullopt;
}

std::optional<SaveSettingsLogic::Refusal> SaveSettingsLogic::accept(const Ask& ask) {
    if (auto refused = validate()) return refused;
    if (auto refused = checkTarget(ask)) return refused;
    // The path is normalised only after the checks pass, so a refusal leaves the typed path as it
    // was.
    path_ = fs::path(path_).lexically_normal().string();
    selectRootFrames(root_, rootFrames_);
    if (!write()) return Refusal{Field::path, "cannot write the save settings to " + settings_.iniPath()};
    return std::nullopt;
}

bool SaveSettingsLogic::write() {
    bool written = writeSaveSettings(settings_, values());
    const std::string s = section();
    if (type_ == SaveType::flash) {
        written &= settings_.setBool(s, "SingleSwf", singleSwf_);
        // ShowFrameBorder is rewritten with its stored value, or false when absent, so the key
        // exists after a Flash save.
        written &= settings_.setBool(s, "ShowFrameBorder", settings_.getBool(s, "ShowFrameBorder", false));
        // writeSaveSettings stores EnlargeScale only for HTML5, so Flash stores it here; index 0
        // means scale 2.
        written &= settings_.setInt(s, "EnlargeScale", enlargementIndex_ + 2);
    }
    return written;
}

PublishTarget SaveSettingsLogic::target() const { return {type_, path_, singleSwf_}; }

SaveSettingsValues SaveSettingsLogic::values() const {
    SaveSettingsValues v;
    v.type = type_;
    v.width = width_;
    v.height = height_;
    v.quality = quality_;
    v.enlargeScale = enlargementIndex_ + 2;
    v.rootFrames = rootFrames_;
    v.delayMs = 1000 - speed_ * 10;
    v.limitFileSize = limitFileSize_;
    v.maxFileSize = static_cast<int64_t>(maxFileSizeMb_ * kBytesPerMb);
    v.lastSaveDir = lastSaveDir_;
    return v;
}

}  // namespace Vortiq
