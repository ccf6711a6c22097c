#pragma once
// Outputs replaced whole. An output is built in a hidden staging folder beside its target and
// its files and folders are put in place only when all of them are complete: each file by a
// rename over the old one, each folder by exchanging it with the old one, so at any moment
// every part of the target is either the old one or the new one, and a failed or interrupted
// save leaves the old output as it was. What an interrupted run left behind (staging folders,
// swapped-out old folders) is removed by the next run that writes into the same folder.
//
// Runs writing into one folder take turns: the folder is locked from the checks before the
// build until the output is in place, so two runs never both pass the "already exists" check
// and mix their pictures.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "publish/save_types.h"

namespace Vortiq {

struct OutputPlace {
    SaveType type = SaveType::pictures;
    bool singleSwf = false;
    std::string target;  // absolute: the file or folder the user named
};

// One file or folder of an output, relative to the target's folder.
struct OutputPart {
    std::string name;
    bool folder = false;
    // Holds parts of its own that are replaced one by one (a picture set's or a Flash data
    // folder's folder, which may hold files of the user's beside the output).
    bool container = false;
    // Shared by every output of the type in the folder (the player, the viewer scripts): not
    // counted as an existing output, but still replaced whole.
    bool shared = false;
};

// The parts of an output at place, in the order they are put in place (the entry point, a
// page or a data file, last).
std::vector<OutputPart> outputParts(const OutputPlace& place);

// Why the target cannot take the output ("" when it can): the file system's root, a folder
// where a file is meant or a file where a folder is meant (for every part).
std::string targetProblem(const OutputPlace& place);

// The first part of an output that already exists at place (its path), or "".
std::string existingOutputPart(const OutputPlace& place);

// Removes, in folder, the staging and swapped-out entries of runs whose process has ended.
void removeAbandonedStaging(const std::string& folder);

class StagedOutput {
public:
    // Called between the steps of commit(), with the step's name; tests use it to stop a run
    // at a chosen point.
    using StepHook = std::function<void(std::string_view step)>;

    // Locks the target's folder (calling onWait first when another run holds it), removes
    // what interrupted runs left there and creates the staging folder. Null with a message
    // when the folder cannot be created or locked.
    static std::unique_ptr<StagedOutput> begin(const OutputPlace& place, const std::function<void()>& onWait,
                                               std::string* error);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where the builder writes: the staging folder and the target's name.
    const std::string& buildTarget() const { return buildTarget_; }
    const std::string& stagingFolder() const { return staging_; }
    const std::string& targetFolder() const { return folder_; }

    // Puts the built parts in place of the old ones; a part of the old output that the new
    // one lacks (an old music file) is removed. False with a message when a part cannot be
    // put in place; the parts not yet moved stay as they were.
    bool commit(std::string* error, const StepHook& hook = {});

    // A path under the staging folder, as the builder wrote it, translated to its final place
    // (for settings that name the output's folder); other paths unchanged.
    std::string finalPath(const std::string& path) const;

private:
    StagedOutput() = default;

    OutputPlace place_;
    std::string folder_;
    std::string staging_;
    std::string buildTarget_;
    int lockFd_ = -1;
};

}  // namespace Vortiq
