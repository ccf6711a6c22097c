#pragma once
// The HTML5 output: a page that shows the root turn as a rotatable picture with buttons for
// automatic rotation, manual rotation and a magnifier. Beside the page: the viewer's shared
// "common" folder and the folder named like the page with ".html" replaced by "_files",
// which holds small/<i>.jpg (page size) and big/<i>.jpg (enlarged) for the selected root
// key frames. Branches and snapshots are not part of this output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/animation_serializer.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// What the page is written from.
struct Html5PageValues {
    std::string filesFolderName;  // e.g. "20131207_1_files"
    int32_t lastIndex = 0;        // number of the last picture
    int32_t width = AnimationSerializer::kDefaultImageWidth;
    int32_t height = AnimationSerializer::kDefaultImageHeight;
    int32_t enlargeScale = 2;
    std::string authorAddress;  // the maker's home page (App/HomeAddress)
};

// The whole page: UTF-8 without byte-order mark, CR LF line ends. Text values are escaped
// for where they stand (JavaScript string or HTML attribute); the picture patterns are
// otherwise left as they are, since the viewer encodes them for the address itself.
std::string html5PageText(const Html5PageValues& values);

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

    // The published frames: the root sequence's selected key frames, in order.
    static std::vector<KeyFrame*> publishedFrames(const SequenceList& sequences);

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

private:
    std::string filesFolderName_;
    int32_t frameCount_ = 0;
};

// The files under "common" that the page and the viewer use.
const std::vector<std::string>& html5CommonFiles();

}  // namespace Vortiq
