#pragma once
// What an import and a publish report while they run, for the JSON lines and the text
// display alike.

#include <cstddef>
#include <cstdint>
#include <string>

#include "publish/publish_request.h"

namespace rotalux::cli {

struct ImportSummary {
    std::string kind;    // "pictures", "folder", "video" or "animation"
    std::string source;  // the folder, video or data file; empty for pictures
    size_t keyFrames = 0;      // of the root sequence
    size_t branches = 0;
    size_t snapshots = 0;
};

using Vortiq::PublishReport;

// "pictures", "html5", "gif" or "flash": the names of the command line.
std::string_view publishTypeName(Vortiq::SaveType type);

// An import's events; a publish reports through Vortiq::PublishObserver.
class PublishObserver : public Vortiq::PublishObserver {
public:
    // While pictures are taken out of a video.
    virtual void onVideoProgress(int64_t framesRead, int32_t pictures) = 0;
    virtual void onImported(const ImportSummary& summary) = 0;
};

}  // namespace rotalux::cli
