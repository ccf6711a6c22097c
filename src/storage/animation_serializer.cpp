/*
 * Sets up the shared output state from a settings section, chooses which key frames an export
 * writes and in what order, and turns that list into numbered JPEG jobs. Positions in the list
 * from collectExportFrames name both the pictures that writePictures produces and the indices in
 * the data file.
 */
#include "storage/animation_serializer.h"

#include "core/paths.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "storage/picture_writer.h"

namespace Vortiq {

AnimationSerializer::AnimationSerializer(std::string_view section)
    : AnimationSerializer(rotalux::Settings::instance(), section) {}

AnimationSerializer::AnimationSerializer(rotalux::Settings& settings, std::string_view section)
    : settings_(settings) {
    // With an empty section the three fields keep their defaults of 480, 360 and 90.
    if (section.empty()) return;
    imageWidth = rotalux::setting::imageWidth(section).read(settings);
    imageHeight = rotalux::setting::imageHeight(section).read(settings);
    jpegQuality = rotalux::setting::jpegQuality(section).read(settings);
}

std::vector<KeyFrame*> AnimationSerializer::collectExportFrames(const SequenceList& sequences,
                                                                const KeyFrameList& snapshots) {
    std::vector<KeyFrame*> list;
    // Only the first sequence is walked as the root; when it is missing or deleted, the list holds
    // snapshots only.
    if (!sequences.empty() && !sequences.front()->deleted) {
        for (KeyFrame* keyFrame : sequences.front()->keyFrames) {
            if (keyFrame->deleted) continue;
            bool branchPoint = false;
            // A frame is a branch point when any attached branch is not deleted, so deleted
            // branches do not keep an unselected frame.
            for (const Sequence* branch : keyFrame->subSequences) branchPoint = branchPoint || !branch->deleted;
            if (!keyFrame->selected && !branchPoint) continue;
            list.push_back(keyFrame);
            for (const Sequence* branch : keyFrame->subSequences) {
                if (branch->deleted) continue;
                // Example: root frames A (selected, with a branch holding b1 and b2), C
                // (unselected, no branch) and D (selected) give A, b1, b2, D, then the snapshots.
                for (KeyFrame* branchFrame : branch->keyFrames)
                    if (!branchFrame->deleted) list.push_back(branchFrame);
            }
        }
    }
    for (const auto& snapshot : snapshots)
        if (!snapshot->deleted) list.push_back(snapshot.get());
    return list;
}

bool AnimationSerializer::writePictures(const std::vector<KeyFrame*>& list, const std::string& folder,
                                        int32_t width, int32_t height, int32_t quality, std::string* error) {
    std::vector<PictureJob> jobs;
    jobs.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // With a folder, entry 3 is written there as "3.jpg"; without one the frame's own
        // outputPath is used.
        std::string target = folder.empty() ? list[i]->outputPath : rotalux::joinPath(folder, std::to_string(i) + ".jpg");
        jobs.push_back({list[i]->currentPicturePath(), {{std::move(target), width, height, quality}}});
    }
    return writePictureJobs(jobs, kPictureWriterThreads, error);
}

}  // namespace Vortiq
