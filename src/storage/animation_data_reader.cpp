// Reading animationData.xml. The file is parsed and checked completely before the
// animation is touched, so a refused file leaves no key frame or sequence behind.

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

#include <tinyxml.h>

#include "core/paths.h"
#include "storage/animation_serializer.h"
#include "storage/data_file_text.h"

namespace Vortiq {

namespace {

struct KeyFrameEntry {
    bool snapshot = false;
    int32_t sequence = 0;
    bool selected = true;
};

struct SequenceEntry {
    int32_t parent = -1;  // position in the key-frame list (snapshots not counted); -1 none
    std::string name;
    int32_t triggerType = 0;
    Zone zone;
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
};

struct AnimationEntries {
    std::vector<KeyFrameEntry> keyFrames;  // in file order, snapshots included
    std::vector<SequenceEntry> sequences;
};

std::optional<bool> boolAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? datafile::parseBool(value) : std::nullopt;
}

std::optional<int32_t> intAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? datafile::parseInt(value) : std::nullopt;
}

std::string textAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// Zone corners as the player reads them: origin plus size, each 0 when missing.
Zone zoneOf(const TiXmlElement& element) {
    int64_t x = intAttribute(element, "zone_x").value_or(0);
    int64_t y = intAttribute(element, "zone_y").value_or(0);
    int64_t right = x + intAttribute(element, "zone_width").value_or(0);
    int64_t bottom = y + intAttribute(element, "zone_height").value_or(0);
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    return {fit(x), fit(y), fit(right), fit(bottom)};
}

bool readKeyFrames(const TiXmlElement& keyFrames, std::vector<KeyFrameEntry>& entries) {
    for (const TiXmlElement* element = keyFrames.FirstChildElement(); element; element = element->NextSiblingElement()) {
        KeyFrameEntry entry;
        entry.snapshot = boolAttribute(*element, "snapshot").value_or(false);
        if (!entry.snapshot) {
            std::optional<int32_t> sequence = intAttribute(*element, "sequence");
            if (!sequence) return false;
            entry.sequence = *sequence;
            entry.selected = boolAttribute(*element, "selected").value_or(true);
        }
        entries.push_back(entry);
    }
    return true;
}

void readSequences(const TiXmlElement& sequences, std::vector<SequenceEntry>& entries) {
    for (const TiXmlElement* element = sequences.FirstChildElement(); element; element = element->NextSiblingElement()) {
        SequenceEntry entry;
        bool root = boolAttribute(*element, "isRoot").value_or(true);
        if (!root) entry.parent = intAttribute(*element, "parentKeyFrame").value_or(-1);
        entry.name = textAttribute(*element, "name");
        entry.triggerType = datafile::triggerTypeOf(textAttribute(*element, "triggerType"));
        entry.zone = zoneOf(*element);
        entry.previewWidth = intAttribute(*element, "preview_width").value_or(0);
        entry.previewHeight = intAttribute(*element, "preview_height").value_or(0);
        entries.push_back(std::move(entry));
    }
}

// The references must stay inside the lists, and a branch must hang on a key frame of a
// sequence without parent: the model is a tree of depth one, and anything else (a branch
// hanging on its own key frames) would send the editors' recursive marking round a cycle.
bool consistent(const AnimationEntries& entries) {
    const auto& sequences = entries.sequences;
    if (sequences.empty() || sequences.front().parent != -1) return false;
    std::vector<int32_t> sequenceOfKeyFrame;
    for (const KeyFrameEntry& keyFrame : entries.keyFrames) {
        if (keyFrame.snapshot) continue;
        if (keyFrame.sequence < 0 || static_cast<size_t>(keyFrame.sequence) >= sequences.size()) return false;
        sequenceOfKeyFrame.push_back(keyFrame.sequence);
    }
    for (const SequenceEntry& sequence : sequences) {
        if (sequence.parent == -1) continue;
        if (sequence.parent < 0 || static_cast<size_t>(sequence.parent) >= sequenceOfKeyFrame.size()) return false;
        if (sequences[sequenceOfKeyFrame[sequence.parent]].parent != -1) return false;
    }
    return true;
}

// The data file nests four elements deep (animation, sequences, sequence, keyFrame). The XML
// library parses by recursion, so a file nesting thousands of elements would overflow the
// stack (and slow the parse quadratically before that); such a file is refused unparsed.
constexpr int kMaxNesting = 16;

// True when no element lies deeper than maxDepth. Comments, processing instructions,
// declarations, character data sections and quoted attribute values are skipped; a file
// that ends inside one of them is left to the parser to refuse.
bool nestingWithin(const std::string& text, int maxDepth) {
    int depth = 0;
    size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        size_t found = text.find(end, i);
        i = found == std::string::npos ? text.size() : found + end.size();
    };
    while ((i = text.find('<', i)) != std::string::npos) {
        if (text.compare(i, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            skipPast("?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            skipPast(">");
        } else if (text.compare(i, 2, "</") == 0) {
            --depth;
            skipPast(">");
        } else {
            // A start tag: find its end outside quoted values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool empty = j < text.size() && j > i + 1 && text[j - 1] == '/';
            if (!empty && ++depth > maxDepth) return false;
            i = j < text.size() ? j + 1 : text.size();
        }
    }
    return true;
}

bool parseEntries(const std::string& text, AnimationEntries& entries) {
    if (!nestingWithin(text, kMaxNesting)) return false;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return false;
    TiXmlHandle animation = TiXmlHandle(&document).FirstChildElement("animation");
    const TiXmlElement* keyFrames = animation.FirstChildElement("keyFrames").ToElement();
    const TiXmlElement* sequences = animation.FirstChildElement("sequences").ToElement();
    if (!keyFrames || !sequences) return false;
    if (!readKeyFrames(*keyFrames, entries.keyFrames)) return false;
    readSequences(*sequences, entries.sequences);
    return consistent(entries);
}

void build(const AnimationEntries& entries, Animation& animation, const std::string& folder) {
    const std::string pictures = rotalux::joinPath(folder, "pictures");
    std::vector<std::unique_ptr<KeyFrame>> keyFrames;  // snapshots are added at once
    for (size_t i = 0; i < entries.keyFrames.size(); ++i) {
        auto keyFrame = animation.makeKeyFrame(rotalux::joinPath(pictures, std::to_string(i) + ".jpg"), nullptr);
        if (entries.keyFrames[i].snapshot)
            animation.addSnapshot(std::move(keyFrame));
        else
            keyFrames.push_back(std::move(keyFrame));
    }
    std::vector<Sequence*> sequences;
    for (const SequenceEntry& entry : entries.sequences) {
        KeyFrame* parent = entry.parent == -1 ? nullptr : keyFrames[entry.parent].get();
        auto sequence = std::make_unique<Sequence>(parent);
        sequence->name = entry.name;
        sequence->triggerType = entry.triggerType;
        sequence->zone = entry.zone;
        sequence->previewWidth = entry.previewWidth;
        sequence->previewHeight = entry.previewHeight;
        sequence->kind = parent ? Sequence::kByHand : Sequence::kTurntable;
        sequences.push_back(&animation.addSequence(std::move(sequence)));
    }
    size_t next = 0;
    for (const KeyFrameEntry& entry : entries.keyFrames) {
        if (entry.snapshot) continue;
        std::unique_ptr<KeyFrame>& keyFrame = keyFrames[next++];
        keyFrame->sequence = sequences[entry.sequence];
        keyFrame->selected = entry.selected;
        animation.addKeyFrame(std::move(keyFrame));
    }
}

}  // namespace

bool AnimationSerializer::readAnimationDataFromText(const std::string& text, Animation& animation,
                                                    const std::string& folder) {
    AnimationEntries entries;
    if (!parseEntries(text, entries)) return false;
    build(entries, animation, folder);
    return true;
}

bool AnimationSerializer::readAnimationData(const std::string& fileName, Animation& animation,
                                            const std::string& folder) const {
    std::ifstream in(rotalux::joinPath(folder, fileName), std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The library's own file loader turns CR LF into LF before parsing; the same here.
    std::string normalised;
    normalised.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) normalised += text[i];
    return readAnimationDataFromText(normalised, animation, folder);
}

}  // namespace Vortiq
