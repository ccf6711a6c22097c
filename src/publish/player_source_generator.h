#pragma once
// The single-file Flash output: the player's source tree copied into the compile folder and
// completed with two generated classes (the main class with the player settings, and the
// data loader that embeds every picture and builds sequences, key frames, logo and music),
// then compiled by the ActionScript compiler through compile.sh run by /bin/sh. The
// compiler's error stream goes to the compile error file, which the save's progress watch
// reads; after a clean compile the unused picture copies are dropped from the .swf.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/logo_overlay.h"
#include "storage/animation_serializer.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// Everything the data loader source is written from.
struct StaticLoaderValues {
    std::vector<KeyFrame*> list;       // the export frame list; snapshots are left out
    std::vector<Sequence*> sequences;  // numbered by position; the root is the one without parent
    int32_t width = AnimationSerializer::kDefaultImageWidth;
    int32_t height = AnimationSerializer::kDefaultImageHeight;
    int32_t enlargeScale = 2;
    std::string logoPicture;  // empty: no logo picture
    LogoSettings logo;
    std::string musicFileName;      // empty: no music
    std::string branchStripPicture;  // empty: no branch strip
    int32_t autoRotateDelay = 0;
};

// The generated lines of the main class.
struct PlayerSettingsValues {
    std::string localeClass = "LocaleChinese";
    std::string homeAddress;
    bool showMenu = false;
    bool showAboutButton = false;
    std::string navigateText;
    std::string navigateURL;
};

// StaticAnimationDataLoader.as (UTF-8, CR LF). Text values are escaped for the string
// literals they stand in. Assigns every listed key frame's and every sequence's index.
std::string staticAnimationDataLoaderText(const StaticLoaderValues& values);

// Vir3OZodudi.as: the shipped main class with its generated lines filled in (CR LF).
// False when the shipped text lacks a line that is to be generated.
bool playerMainSourceText(const std::string& shippedText, const PlayerSettingsValues& values, std::string& text,
                          std::string* error = nullptr);

// The one-line compile command (LF-terminated, for /bin/sh) with every path quoted.
std::string flashCompileCommand(const std::string& treeFolder, const std::string& compilerPath,
                                const std::string& outputPath);

// The sequences a Flash output carries, in their numbering: the first sequence and every
// branch whose parent key frame is listed, deleted ones left out (as in the data file).
std::vector<Sequence*> flashSequences(const SequenceList& sequences, const std::vector<KeyFrame*>& list);
// The last listed key frame of every sequence after the first: one thumbnail per branch.
std::vector<KeyFrame*> branchStripFrames(const std::vector<Sequence*>& sequences);

class PlayerSourceGenerator {
public:
    static constexpr int32_t kDefaultEnlargeScale = 2;

    PlayerSourceGenerator();
    explicit PlayerSourceGenerator(rotalux::Settings& settings);

    // Writes the pictures, the completed source tree, the music copy and compile.sh and runs
    // the compile, waiting for it. The compiler writes a hidden file beside the output, which
    // replaces the output only when the compiler ended with status 0 and the movie is whole.
    // True when the compile ran: its result is the output file or lines in the compile error
    // file (a failed compile without lines of its own gets one there, so the save never waits
    // for ever, and the old output stays as it was). Checks that can fail are made before
    // anything is written; false with a message then.
    bool build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList& snapshots,
               std::string* error = nullptr);

    // Paths inside the compile folder.
    std::string treeFolder() const;
    std::string dataLoaderSourcePath() const;
    std::string playerSourcePath() const;
    std::string branchStripPath() const;
    // The compiler wrapper in the program folder.
    std::string compilerPath() const;

    // Runs after the tree and compile.sh are written, just before the compile (tests use it
    // to damage the tree).
    void setBeforeCompile(std::function<void()> hook) { beforeCompile_ = std::move(hook); }

private:
    rotalux::Settings& settings_;
    AnimationSerializer serializer_;
    std::function<void()> beforeCompile_;
};

}  // namespace Vortiq
