#pragma once
// The save settings dialog without its widgets: the output types and their fields, the
// proposed name and path, the aspect link of the size, and OK with its refusals, its
// questions about the target and the keys it writes. The dialog is a view over this.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/sequence.h"
#include "core/settings.h"
#include "publish/publish_request.h"
#include "publish/save_settings_choice.h"

namespace Vortiq {

// Today's local date as "%Y%m%d".
std::string localDateText();

class SaveSettingsLogic {
public:
    enum ExitCode : int { kBack = 1, kOk = 2, kCancel = 3 };
    enum class Field { width, height, rootFrames, direction, path };

    struct Refusal {
        Field field = Field::path;
        std::string message;  // a string-table text, or a clear one for what it has none
    };

    // The questions of OK (string-table texts, Yes/No) and nothing else; tests answer them.
    using Ask = std::function<bool(const std::string& question)>;

    // Opening: reads Save/FileType, proposes today's name (writing LastSaveDate and
    // CountOfTheDay) and sets that type up. frameSize is the source picture's size.
    SaveSettingsLogic(rotalux::Settings& settings, Sequence& root, PictureSize frameSize,
                      std::string today = localDateText());

    // Clicking a type: reloads every field from the type's section and proposes the path.
    void setType(SaveType type);
    SaveType type() const { return type_; }

    // Which controls the type shows.
    bool showsSingleSwf() const { return type_ == SaveType::flash; }
    bool showsEnlargement() const { return type_ == SaveType::flash || type_ == SaveType::html5; }
    bool showsQuality() const { return type_ != SaveType::gif; }
    bool showsSpeed() const { return type_ == SaveType::gif; }
    bool showsSizeLimit() const { return type_ == SaveType::gif; }
    bool showsDirection() const;
    bool showsBack() const { return settings_.inputType() != 1; }

    // The size; with the aspect kept, editing one side sets the other from the reference.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    void editWidth(int32_t width);
    void editHeight(int32_t height);
    bool keepsAspect() const { return keepAspect_; }
    void setKeepAspect(bool keep) { keepAspect_ = keep; }
    // A crop or rotation changes the reference size; the height follows the width.
    void setReferenceSize(PictureSize size);

    int32_t rootFrames() const { return rootFrames_; }
    void setRootFrames(int32_t count) { rootFrames_ = count; }
    int32_t candidates() const { return candidates_; }
    // The animation's snapshots: with no candidate left they are all a save can publish,
    // and only the picture set carries them.
    void setSnapshotCount(int32_t count) { snapshots_ = count; }
    bool snapshotsAlone() const { return candidates_ == 0 && snapshots_ > 0; }
    // 0 "请选择", 1 clockwise, 2 counter-clockwise: the root sequence's direction.
    int32_t direction() const { return root_.triggerType; }
    void setDirection(int32_t direction) { root_.triggerType = direction; }

    int32_t quality() const { return quality_; }  // 0 to 99
    void setQuality(int32_t quality) { quality_ = quality; }
    int32_t speed() const { return speed_; }  // 0 to 99; Delay = 1000 - 10 x speed
    void setSpeed(int32_t speed) { speed_ = speed; }
    bool limitsFileSize() const { return limitFileSize_; }
    void setLimitFileSize(bool on) { limitFileSize_ = on; }
    double maxFileSizeMb() const { return maxFileSizeMb_; }
    void setMaxFileSizeMb(double mb) { maxFileSizeMb_ = mb; }
    bool singleSwf() const { return singleSwf_; }
    void setSingleSwf(bool single);  // proposes the path again
    int32_t enlargementIndex() const { return enlargementIndex_; }  // scale = index + 2
    void setEnlargementIndex(int32_t index) { enlargementIndex_ = index; }

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // A file chosen by the browse dialog: without extension it gets the type's.
    void setChosenFile(const std::string& path);

    // OK: refusals stop at the first with the focus on its field; then the root frames are
    // selected, the target is checked (asking before creating a folder or replacing an
    // output) and the keys are written. A refused OK writes nothing.
    std::optional<Refusal> accept(const Ask& ask);

    // After an accepted OK: what to publish.
    PublishTarget target() const;
    SaveSettingsValues values() const;

private:
    std::optional<Refusal> validate() const;
    std::optional<Refusal> checkTarget(const Ask& ask);
    void proposePath();
    std::string section() const;
    bool write();

    rotalux::Settings& settings_;
    Sequence& root_;
    PictureSize frameSize_;
    PictureSize reference_;
    int32_t candidates_ = 0;
    int32_t snapshots_ = 0;
    SaveType type_ = SaveType::flash;
    std::string name_;
    std::string path_;
    std::string lastSaveDir_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool keepAspect_ = true;
    int32_t rootFrames_ = 0;
    int32_t quality_ = 90;
    int32_t speed_ = 80;
    bool limitFileSize_ = true;
    double maxFileSizeMb_ = 3.0;
    bool singleSwf_ = true;
    int32_t enlargementIndex_ = 0;
};

// "gif"/".gif" for GIF, "html"/".html" for HTML5, "swf"/".swf" for Flash, any case.
bool extensionAccepted(SaveType type, std::string extension);

}  // namespace Vortiq
