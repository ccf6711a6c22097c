#pragma once
// The HTML5 output: a page that shows the root turn as a rotatable picture with buttons for
// automatic rotation, manual rotation and a magnifier. Beside the page: the viewer's shared
// "common" folder and the folder named like the page with ".html" replaced by "_files",
// which holds small/<i>.jpg (page size) and big/<i>.jpg (enlarged) for the selected root
// key frames. Each branch whose key frame lies on the root turn gets a picture set of its own
// beside the root's, branch<k>/small/<i>.jpg and branch<k>/big/<i>.jpg (k from 1 in the order
// of the sequence list, i over its key frames), and branch<k>/thumbnail.jpg for the strip of
// branches under the picture. Snapshots are not part of this output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/animation_serializer.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// A branch as the page describes it to the viewer.
struct Html5Branch {
    std::string name;      // the branch's description
    int32_t rootPicture = 0;  // the published root picture it starts from and returns to
    std::string trigger;   // "left", "right", "up", "down", "click"; empty: only from the strip
    int32_t zoneX = 0, zoneY = 0, zoneWidth = 0, zoneHeight = 0;  // in small-picture pixels
    int32_t lastIndex = 0;  // number of its last picture
};

// What the page is written from.
struct Html5PageValues {
    std::string filesFolderName;  // e.g. "20131207_1_files"
    int32_t lastIndex = 0;        // number of the last picture
    int32_t width = AnimationSerializer::kDefaultImageWidth;
    int32_t height = AnimationSerializer::kDefaultImageHeight;
    int32_t enlargeScale = 2;
    std::string authorAddress;  // the maker's home page (App/HomeAddress)
    std::vector<Html5Branch> branches;  // none: the page of a plain turn
};

// The whole page: UTF-8 without byte-order mark, CR LF line ends. Text values are escaped
// for where they stand (JavaScript string or HTML attribute); the picture patterns are
// otherwise left as they are, since the viewer encodes them for the address itself.
std::string html5PageText(const Html5PageValues& values);

// The folder of branch number k (from 1) inside the files folder.
std::string html5BranchFolderName(size_t k);

// The page's file name with every ".html" replaced by "_files".
std::string html5FilesFolderName(std::string_view pageName);

// The text as the inside of a JavaScript string in single or double quotes within an HTML
// script element: quotes, backslashes, line breaks and "<" ">" "&" cannot end the string or
// the element.
std::string javaScriptStringText(std::string_view text);
// The text as HTML attribute value or element text.
std::string htmlText(std::string_view text);

class Html5Builder : public AnimationSerializer {
public:
    static constexpr int32_t kDefaultEnlargeScale = 2;

    // Picture size and quality from section "HTML5" of the process-wide settings, or of the
    // given ones.
    Html5Builder();
    explicit Html5Builder(rotalux::Settings& settings);

    static constexpr int32_t kBranchThumbnailWidth = 64;

    // The published frames: the root sequence's selected key frames, in order.
    static std::vector<KeyFrame*> publishedFrames(const SequenceList& sequences);

    // The published branches, in the order of the sequence list: those not marked deleted
    // that hang on a root key frame not marked deleted and have a key frame left.
    static std::vector<Sequence*> publishedBranches(const SequenceList& sequences);

    // Writes the output for the page path (".html"). Refused before anything is written
    // when there is no selected root key frame, a size setting is not positive, or the
    // viewer's common folder lacks a file the page uses. The page is written last and
    // whole, so a failure never leaves a page that points at missing files. On success
    // HTML5/LastSaveDir becomes the page's folder. The snapshot list is not used. False
    // with a message on failure.
    bool build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList& snapshots,
               std::string* error = nullptr);

    // Set by build.
    const std::string& filesFolderName() const { return filesFolderName_; }
    int32_t frameCount() const { return frameCount_; }
    int32_t branchCount() const { return branchCount_; }

private:
    std::string filesFolderName_;
    int32_t frameCount_ = 0;
    int32_t branchCount_ = 0;
};

// The files under "common" that the page and the viewer use.
const std::vector<std::string>& html5CommonFiles();

}  // namespace Vortiq
