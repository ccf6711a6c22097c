// Writing animationData.xml by hand, line by line, in the exact layout that the players
// and earlier versions read.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "core/paths.h"
#include "core/settings.h"
#include "storage/animation_serializer.h"
#include "storage/data_file_text.h"

namespace Vortiq {

namespace fs = std::filesystem;
using rotalux::joinPath;

namespace {

// Every line ends with CR LF whatever the platform, because writeTextFile writes the bytes exactly
// as given.
constexpr std::string_view kEndOfLine = "\r\n";

// Builds the file's text; each line(...) call writes its indentation, the text and CR LF.
class XmlLines {
public:
    // Writes tabs copies of the tab character before the text, so line(2, "<x />") gives two
    // leading tabs.
    void line(int tabs, std::string_view text) {
        text_.append(static_cast<size_t>(tabs), '\t');
        text_ += text;
        text_ += kEndOfLine;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// ` name="value"` with value already escaped or numeric.
std::string attribute(std::string_view name, std::string_view value) {
    // The leading space lets callers append attributes straight after a tag name, as in "<music" +
    // attribute(...).
    std::string out = " ";
    out += name;
    out += "=\"";
    out += value;
    out += '"';
    return out;
}
std::string attribute(std::string_view name, int64_t value) { return attribute(name, std::to_string(value)); }
// Text values pass through attributeText, which cuts them to the length limit and writes &, <, >
// and " as entities; the other overloads take values that need no escaping.
std::string textAttribute(std::string_view name, std::string_view text) {
    return attribute(name, datafile::attributeText(text));
}
std::string boolAttribute(std::string_view name, bool value) { return attribute(name, value ? "true" : "false"); }

bool fileExists(const std::string& path) {
    std::error_code error;
    // An empty path is refused without asking the filesystem; a folder, or any filesystem error,
    // counts as not existing.
    return !path.empty() && fs::is_regular_file(path, error);
}

bool isWebAddress(std::string_view address) {
    auto startsWithIgnoringCase = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        return true;
    };
    return startsWithIgnoringCase("http://") || startsWithIgnoringCase("https://");
}

// trunc(value * scale) kept inside the integer range.
int64_t scaledCoordinate(int64_t value, double scale) {
    // Example: value 100 at scale 2.0 gives 200; value -3 at scale 0.5 gives -1.5, which trunc
    // turns into -1.
    double scaled = std::trunc(static_cast<double>(value) * scale);
    // Results outside the 32-bit range are clamped to its ends before the cast, so they cannot
    // overflow.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::clamp(scaled, lowest, highest));
}

// The Windows colour layout 0x00BBGGRR as the web's 0xRRGGBB.
int64_t webColour(int32_t colour) {
    // Example: 0x00112233 holds red 0x33, green 0x22 and blue 0x11 and becomes 0x332211; the top
    // byte is dropped.
    uint32_t c = static_cast<uint32_t>(colour);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string musicElement(rotalux::Settings& settings, const std::string& folder) {
    std::string music = settings.getString("Logo", "Music");
    bool exists = fileExists(music);
    // The copy's result is not checked, so exists="true" only means the source file was found.
    if (exists) copyFileReplacing(music, joinPath(folder, "music.mp3"));
    return "<music" + boolAttribute("exists", exists) + " />";
}

std::string logoElement(rotalux::Settings& settings, const std::string& folder) {
    std::string element = "<logo";
    std::string address = settings.getString("Logo", "Address");
    bool web = isWebAddress(address);
    // For a web address the picture is the cached download that logoCacheFile names; otherwise the
    // address itself is the local path.
    std::string picture = web ? settings.logoCacheFile() : address;
    if (!address.empty() && fileExists(picture)) {
        // The copy keeps the source extension, so brand.PNG is copied as logo.PNG.
        std::string fileName = "logo" + fs::path(picture).extension().string();
        copyFileReplacing(picture, joinPath(folder, fileName));
        settings.setString("Logo", "LocalLogoFileName", fileName);
        element += attribute("ShowImage", "true");
        if (web) element += textAttribute("URL", address);
        element += textAttribute("FileName", fileName);
        // Positions are stored in hundred-thousandths; a stored 50000 becomes 0.5 and is written
        // as "0.5".
        element += attribute("ImageCenterXPercent",
                             datafile::fraction(settings.getInt("Logo", "ImageCenterXPercent", 0) / 100000.0f));
        element += attribute("ImageCenterYPercent",
                             datafile::fraction(settings.getInt("Logo", "ImageCenterYPercent", 0) / 100000.0f));
        // Alpha is a percentage held to 0..100, so a stored 150 is written as 100.
        element += attribute("ImageAlpha", std::clamp(settings.getInt("Logo", "ImageAlpha", 100), 0, 100));
    }
    // Image and text are independent; with neither set the element is just "<logo />".
    std::string text = settings.getString("Logo", "Text");
    if (!text.empty()) {
        element += attribute("ShowText", "true");
        element += textAttribute("Text", text);
        element += attribute("FontSize", settings.getInt("Logo", "FontSize", 24));
        element += attribute("TextColor", webColour(settings.getInt("Logo", "TextColor", 0)));
        element += attribute("TextCenterXPercent",
                             datafile::fraction(settings.getInt("Logo", "TextCenterXPercent", 0) / 100000.0f));
        element += attribute("TextCenterYPercent",
                             datafile::fraction(settings.getInt("Logo", "TextCenterYPercent", 0) / 100000.0f));
        element += attribute("TextAlpha", std::clamp(settings.getInt("Logo", "TextAlpha", 100), 0, 100));
    }
    return element + " />";
}

// The sequences the file describes: the first (the root) and every branch whose parent
// key frame is listed; deleted ones are left out like their key frames.
std::vector<Sequence*> writtenSequences(const SequenceList& sequences, const std::unordered_set<const KeyFrame*>& listed) {
    std::vector<Sequence*> written;
    for (size_t i = 0; i < sequences.size(); ++i) {
        Sequence* sequence = sequences[i].get();
        if (sequence->deleted) continue;
        // Position 0 is taken as the root without looking at its parent; any other sequence is
        // written only when its parent frame is listed, so the branches of left-out frames
        // disappear.
        if (i == 0 || (sequence->parentKeyFrame && listed.contains(sequence->parentKeyFrame)))
            written.push_back(sequence);
    }
    return written;
}

}  // namespace

bool AnimationSerializer::writeAnimationData(const std::vector<KeyFrame*>& list, const SequenceList& sequences,
                                             const std::string& folder) {
    std::unordered_set<const KeyFrame*> listed(list.begin(), list.end());
    std::vector<Sequence*> written = writtenSequences(sequences, listed);
    std::unordered_set<const Sequence*> writtenSet(written.begin(), written.end());
    // Indices are set before any line is written, because key frame lines refer to sequence
    // indices and sequence lines refer to key frame indices; each index equals the position in
    // written or in list.
    for (size_t i = 0; i < written.size(); ++i) written[i]->index = static_cast<int32_t>(i);
    for (size_t i = 0; i < list.size(); ++i) list[i]->index = static_cast<int32_t>(i);

    XmlLines xml;
    xml.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    xml.line(0, "<animation>");
    xml.line(1, "<enlarge" + attribute("scale", settings_.getInt("Flash", "EnlargeScale", 2)) + " />");
    // The music and logo copies are made while their elements are built, into the same folder as
    // the data file, which is not created here.
    xml.line(1, musicElement(settings_, folder));
    xml.line(1, logoElement(settings_, folder));

    xml.line(1, "<keyFrames>");
    for (const KeyFrame* keyFrame : list) {
        // A snapshot, or a frame without a sequence, is written as an empty element with
        // snapshot="true"; it still takes its position in the numbering.
        if (keyFrame->snapshot || keyFrame->sequence == nullptr) {
            xml.line(2, "<keyFrame" + attribute("snapshot", "true") + " />");
            continue;
        }
        xml.line(2, "<keyFrame" + attribute("sequence", keyFrame->sequence->index) +
                        boolAttribute("selected", keyFrame->selected) + " >");
        // Branches that were not written are skipped, so every subSequence index points into the
        // sequences element.
        for (const Sequence* branch : keyFrame->subSequences)
            if (writtenSet.contains(branch)) xml.line(3, "<subSequence" + attribute("index", branch->index) + "/>");
        xml.line(2, "</keyFrame>");
    }
    xml.line(1, "</keyFrames>");

    xml.line(1, "<sequences>");
    for (const Sequence* sequence : written) {
        bool root = sequence->parentKeyFrame == nullptr;
        // The root's parentKeyFrame is written with an empty value; a branch's holds the list
        // position of its parent frame.
        std::string tag = "<sequence" + textAttribute("name", sequence->name) + boolAttribute("isRoot", root) +
                          (root ? attribute("parentKeyFrame", "") : attribute("parentKeyFrame", sequence->parentKeyFrame->index)) +
                          attribute("triggerType", datafile::triggerName(sequence->triggerType));
        if (root) {
            // The root has no trigger zone: it gets four zero zone attributes and no preview size.
            for (std::string_view name : {"zone_x", "zone_y", "zone_width", "zone_height"}) tag += attribute(name, 0);
        } else {
            // A preview size of zero (only in data from elsewhere) has no scale; the zone is
            // then kept as drawn.
            double sx = sequence->previewWidth > 0 ? static_cast<double>(imageWidth) / sequence->previewWidth : 1.0;
            double sy = sequence->previewHeight > 0 ? static_cast<double>(imageHeight) / sequence->previewHeight : 1.0;
            const Zone& zone = sequence->zone;
            // The zone is rescaled from the preview it was drawn on to the output size written as
            // preview_width and preview_height, e.g. left 100 on a 240-wide preview with 480-wide
            // output becomes 200; widths are taken in 64 bits so the difference cannot overflow.
            tag += attribute("preview_width", imageWidth) + attribute("preview_height", imageHeight) +
                   attribute("zone_x", scaledCoordinate(zone.left, sx)) +
                   attribute("zone_y", scaledCoordinate(zone.top, sy)) +
                   attribute("zone_width", scaledCoordinate(int64_t{zone.right} - zone.left, sx)) +
                   attribute("zone_height", scaledCoordinate(int64_t{zone.bottom} - zone.top, sy));
        }
        xml.line(2, tag + ">");
        // Only the sequence's frames that are in the list appear, each by its list position.
        for (const KeyFrame* keyFrame : sequence->keyFrames)
            if (listed.contains(keyFrame)) xml.line(3, "<keyFrame" + attribute("index", keyFrame->index) + " />");
        xml.line(2, "</sequence>");
    }
    xml.line(1, "</sequences>");
    xml.line(0, "</animation>");
    // The result reflects only this file write; failed music or logo copies do not change it.
    return writeTextFile(xml.text(), joinPath(folder, "animationData.xml"));
}

}  // namespace Vortiq
