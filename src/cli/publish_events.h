#pragma once
// What an import and a publish report while they run, for the JSON lines and the text
// display alike.

#include <cstddef>
#include <cstdint>
#include <string>

#include "publish/save_types.h"

namespace rotalux::cli {

struct ImportSummary {
    std::string kind;    // "pictures", "folder", "video" or "animation"
    std::string source;  // the folder, video or data file; empty for pictures
    size_t keyFrames = 0;      // of the root sequence
    size_t branches = 0;
    size_t snapshots = 0;
};

struct PublishReport {
    Vortiq::SaveType type = Vortiq::SaveType::pictures;
    std::string path;
    int32_t rootFrames = 0;  // root key frames selected
    int64_t bytes = -1;      // the GIF's size; -1 when not measured
    int32_t passes = 0;      // GIF: saves again to meet the size limit
};

// "pictures", "html5", "gif" or "flash": the names of the command line.
std::string_view publishTypeName(Vortiq::SaveType type);

class PublishObserver {
public:
    virtual ~PublishObserver() = default;
    // While pictures are taken out of a video.
    virtual void onVideoProgress(int64_t framesRead, int32_t pictures) = 0;
    virtual void onImported(const ImportSummary& summary) = 0;
    virtual void onPublishStarted(const PublishReport& report) = 0;
    // The save's estimated progress, 0 to 100; called often, shown when it changes.
    virtual void onPublishProgress(Vortiq::SaveType type, int32_t percent) = 0;
    // The GIF is saved again with fewer root key frames to meet its size limit.
    virtual void onSizeLimitPass(int32_t rootFrames) = 0;
    virtual void onPublished(const PublishReport& report) = 0;
};

}  // namespace rotalux::cli
