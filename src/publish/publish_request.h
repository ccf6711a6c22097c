#pragma once
// What a publish is asked for, whichever front end asks: the outputs and the choices of
// the save settings and logo dialogs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/save_types.h"

namespace Vortiq {

// One output of a run: Pictures into a folder, an HTML5 page, a GIF file or Flash.
struct PublishTarget {
    SaveType type = SaveType::pictures;
    std::string path;
    bool singleSwf = true;  // Flash: one .swf file, else the data folder with its preview page
};

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The choices of the save settings and logo dialogs; what is not given keeps what the
// dialog would propose.
struct PublishChoices {
    std::vector<PublishTarget> targets;
    std::optional<int32_t> rootFrames;
    std::optional<PictureSize> size;
    std::optional<int32_t> quality;
    std::optional<int32_t> enlargeScale;
    std::optional<int32_t> direction;     // Sequence::kClockwise or kCounterClockwise
    std::optional<int32_t> delayMs;       // GIF
    std::optional<int64_t> maxFileSize;   // GIF; 0 turns the size limit off
    std::optional<std::string> logo;      // empty clears the logo
    std::optional<std::string> logoText;  // empty clears the text
    std::optional<std::string> music;     // empty clears the music
    bool overwrite = false;

    bool changesLogo() const { return logo || logoText || music; }
};

// A publish as it goes, for the command line's lines and the progress view alike.
struct PublishReport {
    SaveType type = SaveType::pictures;
    std::string path;
    int32_t rootFrames = 0;  // root key frames selected
    int64_t bytes = -1;      // the GIF's size; -1 when not measured
    int32_t passes = 0;      // GIF: saves again to meet the size limit
    // After a success: what the output lacks that was asked for (a logo that could not be
    // loaded), each a line for a person. The output is complete otherwise.
    std::vector<std::string> warnings;
};

// Why a publish stopped before or during its save.
enum class PublishProblem {
    noPictures,         // the root sequence has no key frame left
    logo,               // the logo choices cannot be used or written
    width,              // string-table entry 242
    height,             // 243
    tooFewRootFrames,   // 239
    tooManyRootFrames,  // 240; limit holds the candidates
    noDirection,        // 241
    readsOwnPictures,   // the output would overwrite the pictures it reads
    outputExists,       // 249, not to be replaced; subject is what exists
    folderNotCreated,   // 245; subject is the folder
    folderNotWritable,  // 246
    notRemoved,         // 248; subject is the file
    settingsNotWritten,
    saveFailed,         // 153 with the export's own text
    badTarget,          // the root, a folder where a file is meant or a file where a folder is; subject is the path
};

struct PublishError {
    PublishProblem problem = PublishProblem::saveFailed;
    std::string message;  // for a person: a string-table text on one line, and what it is about
    std::string subject;  // the path or value the message is about, "" when none
    int32_t limit = 0;
};

class PublishObserver {
public:
    virtual ~PublishObserver() = default;
    virtual void onPublishStarted(const PublishReport& report) = 0;
    // The save's estimated progress, 0 to 100; called often, shown when it changes.
    virtual void onPublishProgress(SaveType type, int32_t percent) = 0;
    // The GIF is saved again with fewer root key frames to meet its size limit.
    virtual void onSizeLimitPass(int32_t rootFrames) = 0;
    virtual void onPublished(const PublishReport& report) = 0;
    virtual void onPublishFailed(const PublishError& error) = 0;
    // Another run is writing into the output's folder; this one waits until it is done.
    virtual void onWaitingForFolder(const std::string& /*folder*/) {}
};

}  // namespace Vortiq
