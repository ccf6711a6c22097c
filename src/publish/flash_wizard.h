#pragma once
// The Flash publishing wizard's logic, which its dialog shows: three steps that tell the
// user where to copy the player and the data folder and produce the HTML code that embeds
// the animation in a page. The dialog shows what view() gives and calls next() and
// previous(); every rule and text lives here.

#include <cstdint>
#include <string>

namespace rotalux {
class Settings;
}

namespace Vortiq {

// What the embed code is made from.
struct FlashEmbedValues {
    int32_t imageWidth = 480;
    int32_t imageHeight = 360;
    bool showFrameBorder = false;
    bool singleFile = false;
    std::string playerAddress;      // folder form: the web address of Vir3OZodudi.swf
    std::string dataFolderAddress;  // folder form: relative to the player's folder
    std::string localeClass = "LocaleChinese";
    bool sm = true;
    int32_t autoRotateDelay = 0;
};

// The player's size in the page: the picture and the 44-pixel toolbar, plus 5 pixels of
// border on each side when the border is shown.
int32_t flashEmbedWidth(const FlashEmbedValues& values);
int32_t flashEmbedHeight(const FlashEmbedValues& values);
// The movie address: the player with its parameters (folder form) or a placeholder to
// replace (single file).
std::string flashEmbedMovieAddress(const FlashEmbedValues& values);
// The HTML code, lines separated by CR LF, attribute values escaped.
std::string flashEmbedCode(const FlashEmbedValues& values);

// Step 1's check: a web address (http:// or https://) with a path; the player's folder
// address is then the entry up to its last slash.
bool isPlayerAddress(const std::string& entry);
std::string playerFolderAddress(const std::string& playerAddress);
// Step 2's check: the data folder's address must lie inside the player's folder. Gives the
// data folder's address relative to that folder (no leading or trailing slash), or empty
// when the entry does not lie strictly inside it.
std::string dataFolderAddressIn(const std::string& entry, const std::string& playerFolder);

struct FlashWizardView {
    int step = 1;
    std::string stepText;
    std::string prompt;  // empty on step 3
    std::string note;
    std::string entry;   // the address edit's text (steps 1 and 2)
    std::string code;    // step 3
    std::string nextText;
    bool showPrevious = false;
    bool showCopyCode = false;
    bool showOpenFolder = true;
    std::string folderToShow;  // what "打开文件夹" selects
};

class FlashWizard {
public:
    // Single-file mode when singleFilePath is not empty: the wizard starts at step 3.
    FlashWizard(rotalux::Settings& settings, std::string dataFolderPath, std::string singleFilePath);

    int step() const { return step_; }
    bool singleFileMode() const { return !singleFilePath_.empty(); }
    FlashWizardView view() const;

    // The next button with the edit's text. Steps 1 and 2 check the entry: a wrong one keeps
    // the step and gives the warning to show. Step 3 finishes (finished() turns true).
    std::string next(const std::string& entry);
    // One step back; nothing on step 1 or in single-file mode.
    void previous();
    bool finished() const { return finished_; }

    // The answers of the copy button.
    static std::string copiedMessage();
    static std::string copyFailedMessage();

private:
    FlashEmbedValues embedValues() const;

    rotalux::Settings& settings_;
    std::string dataFolderPath_;
    std::string folderName_;
    std::string singleFilePath_;
    int step_ = 1;
    bool finished_ = false;
    std::string playerAddress_;
    std::string playerFolder_;
    std::string dataFolderAddress_;
};

}  // namespace Vortiq
