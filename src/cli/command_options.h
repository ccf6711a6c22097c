#pragma once
// The command line of rotalux-cli as values: which subcommand, which source, and the options
// that shape a recording. Parsing never exits or prints; it says what is wrong, so the
// caller can show the usage line and leave with status 2.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_plan.h"
#include "publish/publish_request.h"

namespace rotalux::cli {

enum class SourceKind { none, demo, videoFile, webcam, canon, nikon };

struct SourceSpec {
    SourceKind kind = SourceKind::none;
    std::string file;      // videoFile
    int32_t webcamIndex = 0;  // webcam
    std::string cameraPort;   // canon, nikon: a libgphoto2 port; empty finds the camera
};

// Section.Key=Value: the key starts after the first '.', the value after the first '='.
struct SettingAssignment {
    std::string section;
    std::string key;
    std::string value;
};

// Where an import takes its pictures from (the import kinds of the source selection).
enum class ImportKind { none, pictures, folder, video, animation };

struct ImportSpec {
    ImportKind kind = ImportKind::none;
    std::vector<std::vector<std::string>> batches;  // pictures: each --pictures is one batch
    std::string path;                               // folder, video or data file
};

using Vortiq::PictureSize;
using Vortiq::PublishChoices;
using Vortiq::PublishTarget;

struct CommandOptions {
    SourceSpec source;
    ImportSpec import;
    PublishChoices publish;
    std::vector<SettingAssignment> settings;
    bool fast = false;
    bool json = false;
    bool byHand = false;
    std::string outputFolder;          // empty: a new folder under the data root's output
    std::optional<double> seconds;     // recording time limit on the recording clock
    Vortiq::EditPlan edits;            // picture edits applied before publishing
};

// "demo", "video:FILE" or "webcam:N"; nullopt with a message otherwise.
std::optional<SourceSpec> parseSourceSpec(std::string_view text, std::string* error);
// nullopt with a message when the text is no assignment the settings file could store.
std::optional<SettingAssignment> parseSettingAssignment(std::string_view text, std::string* error);
// A positive, finite number of seconds.
std::optional<double> parseSeconds(std::string_view text, std::string* error);

// "pictures:DIR", "html5:FILE.html", "gif:FILE.gif", "flash:FILE.swf" or "flash-folder:DIR";
// a file name without extension gets
// the type's, another extension is refused.
std::optional<PublishTarget> parsePublishTarget(std::string_view text, std::string* error);
// "640x480": both sides 1 to kMaxPictureSide.
std::optional<PictureSize> parsePictureSize(std::string_view text, std::string* error);
// Bytes ("3145728"), megabytes ("3MB", "2.5MB", 1 MB = 1048576 bytes) or "none" (0).
std::optional<int64_t> parseFileSize(std::string_view text, std::string* error);

inline constexpr int32_t kMaxPictureSide = 8192;

// The picture edit options; nullopt (or false) with a message naming the option.
// "brightness=B,contrast=C,saturation=S,hue=H", any of them, each within its range.
std::optional<std::array<int32_t, 4>> parseAdjustment(std::string_view text, std::string* error);
// "X,Y,W,H" in picture pixels: X and Y 0 or more, W and H 1 or more.
std::optional<Vortiq::CropRect> parseCrop(std::string_view text, std::string* error);
// "auto", "auto:R,G,B" or "auto:R,G,B:THRESHOLD".
std::optional<Vortiq::EraseRequest> parseEraseBackground(std::string_view text, std::string* error);

// The options one subcommand accepts, by name ("--source", "--fast", ...).
using OptionNames = std::span<const std::string_view>;

// Reads args (after the subcommand) into options. Both "--name value" and "--name=value"
// are accepted; flags take no value; --pictures takes every argument up to the next option.
// An option not in accepted, a missing or bad value, an option given twice (except the
// repeatable --set, --publish and --pictures) or a stray argument returns false with a
// message.
bool parseOptions(std::span<const std::string> args, OptionNames accepted, CommandOptions& options,
                  std::string* error);

// One line per option in accepted, for the help text.
std::string describeOptions(OptionNames accepted);

}  // namespace rotalux::cli
