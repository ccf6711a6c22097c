// The two generated ActionScript sources of the single-file Flash output and its compile
// command.

#include <algorithm>
#include <unordered_set>

#include "publish/flash_text.h"
#include "publish/player_source_generator.h"
#include "storage/data_file_text.h"

namespace Vortiq {

namespace {

// Builds an ActionScript Embed metadata line that has the compiler embed the file into the .swf.
// The path is escaped, so quotes or backslashes in it cannot end the literal.
std::string embedDirective(const std::string& path) {
    return "[Embed(source=\"" + actionScriptStringText(path) + "\")]";
}

std::string quotedLiteral(std::string_view text) { return "\"" + actionScriptStringText(text) + "\""; }

std::string centreFraction(int32_t stored) { return datafile::fraction(stored / 100000.0f); }

// Writes the package, the imports, the class head with its fields, and the constructor that stores
// its five arguments. Every later section is written inside this class, and writeTail closes both
// braces.
void writeHeader(CrLfText& as) {
    as.line(0, "package com.pelmora.web3d");
    as.line(0, "{");
    for (const char* import : {"flash.geom.Rectangle", "flash.display.Bitmap", "flash.display.BitmapData",
                               "flash.geom.Matrix"})
        as.line(1, std::string("import ") + import + ";");
    as.line();
    as.line(1, "/**");
    as.line(1, " * 动画数据");
    as.line(1, " * 这个类动态生成。");
    as.line(1, " */");
    as.line(1, "public class StaticAnimationDataLoader implements AnimationDataLoader");
    as.line(1, "{");
    as.line(1, "private var sequences:Array = null;//分支动画数组");
    as.line(1, "private var version:Version;");
    as.line(1, "private var logo:Logo;");
    as.line(1, "private var model:Model;");
    as.line(1, "private var preLoader:PreLoader;");
    as.line(1, "private var dataLoaded:Function;");
    as.line();
    as.line(2, "public function StaticAnimationDataLoader(model:Model, version:Version, logo:Logo, preLoader:PreLoader, "
               "dataLoaded:Function)");
    as.line(2, "{");
    for (const char* member : {"model", "version", "logo", "preLoader", "dataLoaded"})
        as.line(3, std::string("this.") + member + " = " + member + ";");
    as.line(3, "sequences = new Array();");
    as.line(3, "version.setFull(true);");
    as.line(2, "}");
    as.line();
}

// The generated load() fixes the run-time order. The logo comes first, then key frames and
// sequences. sequencesCount follows, since it needs the sequences array filled, then the snapshot
// data, then dataLoaded.
void writeLoad(CrLfText& as, const StaticLoaderValues& v) {
    const int32_t scale = v.enlargeScale;
    as.line(2, "public function load():void");
    as.line(2, "{");
    as.line(3, "loadLogo();");
    as.line(3, "model.enlargeScale = " + std::to_string(scale) + ";//放大倍数");
    // The width is written multiplied by enlargeScale and divided again at run time. With scale 2
    // and width 400, the line reads (Number)(800)/ model.enlargeScale, giving 400. The product is
    // taken in 64 bits.
    as.line(3, "var smallWidth:int = (Number)(" + std::to_string(int64_t{scale} * v.width) + ")/ model.enlargeScale;");
    as.line(3, "var smallHeight:int = (Number)(" + std::to_string(int64_t{scale} * v.height) + ")/ model.enlargeScale;");
    as.line(3, "var scale:Number = 1 / model.enlargeScale;");
    as.line(3, "var matrix:Matrix = new Matrix();");
    as.line(3, "matrix.scale(scale, scale);");
    as.line(3, "load3DData(smallWidth, smallHeight, matrix);");
    as.line(3, "model.sequencesCount = sequences.length;");
    as.line(3, "model.hasSubSequence = model.sequencesCount > 1;");
    as.line(3, "loadSnapshotData(smallWidth, smallHeight, matrix);");
    as.line(3, "preLoader.hideLoaderTip();");
    as.line(3, "dataLoaded();");
    as.line(2, "}");
    as.line();
}

// One loadStaticLogo call carries a picture group and a text group, each led by a flag. A missing
// picture or text writes false with zero placeholders, so the argument count is the same either
// way.
void writeLoadLogo(CrLfText& as, const StaticLoaderValues& v) {
    const LogoSettings& logo = v.logo;
    as.line(2, "private function loadLogo():void");
    as.line(2, "{");
    as.line(3, "//商标");
    std::string call = "logo.loadStaticLogo(";
    if (!v.logoPicture.empty()) {
        as.line(3, embedDirective(v.logoPicture));
        as.line(3, "var ImageLogo:Class;");
        // Alpha is clamped to 0–100 before writing, so 130 becomes 100 and -5 becomes 0.
        call += "true, new ImageLogo(), " + centreFraction(logo.imageCenterXPercent) + ", " +
                centreFraction(logo.imageCenterYPercent) + ", " + std::to_string(std::clamp(logo.imageAlpha, 0, 100));
    } else {
        call += "false, null, 0, 0, 0";
    }
    if (!logo.text.empty()) {
        call += ", true, " + quotedLiteral(logo.text) + " ," + std::to_string(logo.fontSize) + " ," +
                std::to_string(webColourValue(logo.textColor)) + " ," + centreFraction(logo.textCenterXPercent) + " ," +
                centreFraction(logo.textCenterYPercent) + " ," + std::to_string(std::clamp(logo.textAlpha, 0, 100)) +
                ");";
    } else {
        call += ", false, \"\", 0, 0, 0, 0, 0);";
    }
    as.line(3, call);
    as.line(3, "//背景音乐");
    if (!v.musicFileName.empty()) {
        as.line(3, "model.hasMusic = true;");
        as.line(3, "model.musicURL = " + quotedLiteral(v.musicFileName) + ";");
    }
    as.line(2, "}");
    as.line();
}

// Only trigger types 1 to 5 map to a Sequence constant. Any other value gives empty text, and
// writeSequence then writes no trigger line.
std::string triggerLine(int32_t triggerType) {
    switch (triggerType) {
        case 1: return "sequence.triggerType = Sequence.TRIGGER_TYPE_LEFT;";
        case 2: return "sequence.triggerType = Sequence.TRIGGER_TYPE_RIGHT;";
        case 3: return "sequence.triggerType = Sequence.TRIGGER_TYPE_UP;";
        case 4: return "sequence.triggerType = Sequence.TRIGGER_TYPE_DOWN;";
        case 5: return "sequence.triggerType = Sequence.TRIGGER_TYPE_CLICK;";
        default: return {};
    }
}

// The zone drawn on the preview, scaled to the small picture size; nothing without a
// preview size.
std::string zoneLine(const Sequence& sequence, int32_t width, int32_t height) {
    int64_t x = 0, y = 0, w = 0, h = 0;
    if (sequence.previewWidth > 0 && sequence.previewHeight > 0) {
        const double sx = static_cast<double>(width) / sequence.previewWidth;
        const double sy = static_cast<double>(height) / sequence.previewHeight;
        const Zone& z = sequence.zone;
        // With no positive preview size, all four values stay 0. Otherwise each edge is scaled per
        // axis and truncated toward zero: a zone left of 50 on a 200-wide preview, written at
        // width 400, gives x = 100. Right minus left is taken in 64 bits.
        x = static_cast<int64_t>(z.left * sx);
        y = static_cast<int64_t>(z.top * sy);
        w = static_cast<int64_t>((int64_t{z.right} - z.left) * sx);
        h = static_cast<int64_t>((int64_t{z.bottom} - z.top) * sy);
    }
    return "sequence.activeZone = new Rectangle(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(w) + ", " + std::to_string(h) + ");";
}

// Embeds the key frame's picture as class Image<i> and keeps it as the big image. It then draws a
// copy scaled by matrix into a smallWidth×smallHeight bitmap as the small image. i is the position
// in the full list, so class names stay distinct when earlier entries were skipped.
void writeKeyFrame(CrLfText& as, const KeyFrame& keyFrame, size_t i, const std::unordered_set<const Sequence*>& carried) {
    const std::string image = "Image" + std::to_string(i);
    as.line();
    as.line(3, embedDirective(keyFrame.outputPath));
    as.line(3, "var " + image + ":Class;");
    as.line(3, "keyFrame = new KeyFrame();");
    as.line(3, "model.keyFrames.push(keyFrame);");
    as.line(3, "imKeyFrame = new " + image + "();");
    as.line(3, "imKeyFrame.smoothing = true;");
    as.line(3, "keyFrame.bigImage = imKeyFrame;");
    as.line(3, "bmpData = new BitmapData(smallWidth, smallHeight);");
    as.line(3, "bmpData.draw(keyFrame.bigImage.bitmapData, matrix);");
    as.line(3, "keyFrame.smallImage = new Bitmap(bmpData);");
    as.line(3, "keyFrame.sequence = sequences[" + std::to_string(keyFrame.sequence->index) + "];");
    // Only branches carried into the output are linked, so a key frame never refers to a sequence
    // the generated code does not create.
    for (const Sequence* branch : keyFrame.subSequences)
        if (carried.contains(branch))
            as.line(3, "keyFrame.subSequences.push(sequences[" + std::to_string(branch->index) + "]);");
    as.line(3, keyFrame.selected ? "keyFrame.selected = true;" : "keyFrame.selected = false;");
}

// A sequence without a parent key frame becomes the model's root and current sequence. Others
// refer to their parent's entry in model.keyFrames. Only key frames that writeLoad3DData actually
// wrote are listed.
void writeSequence(CrLfText& as, const Sequence& sequence, const std::unordered_set<const KeyFrame*>& listed,
                   const StaticLoaderValues& v) {
    as.line();
    as.line(3, "sequence = sequences[" + std::to_string(sequence.index) + "];");
    as.line(3, "sequence.name = " + quotedLiteral(sequence.name));
    if (sequence.parentKeyFrame == nullptr) {
        as.line(3, "sequence.isRoot = true;");
        as.line(3, "model.rootSequence = sequence;");
        as.line(3, "model.currentSequence = sequence;");
        as.line(3, "sequence.parentKeyFrame = null;");
    } else {
        as.line(3, "sequence.isRoot = false;");
        as.line(3, "sequence.parentKeyFrame = model.keyFrames[" + std::to_string(sequence.parentKeyFrame->index) + "];");
    }
    for (const KeyFrame* keyFrame : sequence.keyFrames)
        if (listed.contains(keyFrame))
            as.line(3, "sequence.keyFrames.push(model.keyFrames[" + std::to_string(keyFrame->index) + "]);");
    if (std::string trigger = triggerLine(sequence.triggerType); !trigger.empty()) as.line(3, trigger);
    as.line(3, zoneLine(sequence, v.width, v.height));
}

// The generated code first creates one Sequence per carried sequence, then writes the key frames,
// then the sequences. Key frames come first because sequences look them up in model.keyFrames. Key
// frames reach sequences only through the array already filled.
void writeLoad3DData(CrLfText& as, const StaticLoaderValues& v) {
    std::unordered_set<const Sequence*> carried(v.sequences.begin(), v.sequences.end());
    std::unordered_set<const KeyFrame*> listed;
    as.line(2, "private function load3DData(smallWidth:int, smallHeight:int, matrix:Matrix):void");
    as.line(2, "{");
    as.line(3, "//创建动画实例");
    as.line(3, "for(var sequenceIndex:int = 0; sequenceIndex < " + std::to_string(v.sequences.size()) +
                   "; sequenceIndex ++)");
    as.line(3, "{");
    as.line(4, "sequences.push(new Sequence());");
    as.line(3, "}");
    as.line(3, "//设置关键帧属性");
    as.line(3, "var keyFrame:KeyFrame;");
    as.line(3, "var bmpData:BitmapData;");
    as.line(3, "var imKeyFrame:Bitmap;");
    for (size_t i = 0; i < v.list.size(); ++i) {
        const KeyFrame* keyFrame = v.list[i];
        // Skips snapshots, key frames without a sequence, and those whose sequence is left out of
        // the output. The rest are recorded in listed for writeSequence.
        if (keyFrame->snapshot || keyFrame->sequence == nullptr || !carried.contains(keyFrame->sequence)) continue;
        listed.insert(keyFrame);
        writeKeyFrame(as, *keyFrame, i, carried);
    }
    as.line(3, "//设置动画属性");
    as.line(3, "var sequence:Sequence;");
    for (const Sequence* sequence : v.sequences) writeSequence(as, *sequence, listed, v);
    as.line(3, "model.frameBorder = 0;");
    if (v.autoRotateDelay != 0) {
        as.line(3, "model.autoRotateDelay = ");
        as.line(3, std::to_string(v.autoRotateDelay) + ";");
    }
    as.line(2, "}");
    as.line();
}

// With a branch strip picture, the generated body embeds it as the model's snapshot thumbnail;
// without one, it only returns.
void writeLoadSnapshotData(CrLfText& as, const StaticLoaderValues& v) {
    as.line(2, "private function loadSnapshotData(smallWidth:int, smallHeight:int, matrix:Matrix):void");
    as.line(2, "{");
    as.line(3, "var keyFrame:KeyFrame;");
    as.line(3, "var imKeyFrame:Bitmap;");
    as.line(3, "var bmpData:BitmapData;");
    if (!v.branchStripPicture.empty()) {
        as.line(3, embedDirective(v.branchStripPicture));
        as.line(3, "var ImageSnapshotThumbnail:Class;");
        as.line(3, "model.imageSnapshotThumbnail = new ImageSnapshotThumbnail();");
    } else {
        as.line(3, "return;");
    }
    as.line(2, "}");
    as.line();
}

// getRoot is written with the index of the first carried sequence that has no parent key frame.
// That index is the one set before any writing.
void writeTail(CrLfText& as, const StaticLoaderValues& v) {
    int64_t rootIndex = -1;
    for (const Sequence* sequence : v.sequences)
        if (sequence->parentKeyFrame == nullptr) {
            rootIndex = sequence->index;
            break;
        }
    as.line(2, "public function isImageLoaded(image:Bitmap):Boolean");
    as.line(2, "{");
    as.line(3, "return true;");
    as.line(2, "}");
    as.line();
    as.line(2, "//主动画");
    as.line(2, "public function getRoot():Sequence");
    as.line(2, "{");
    as.line(3, "return sequences[" + std::to_string(rootIndex) + "];");
    as.line(2, "}");
    as.line();
    as.line(2, "//动画的数量");
    as.line(2, "public function getSequenceCount():int");
    as.line(2, "{");
    as.line(3, "return sequences.length;");
    as.line(2, "}");
    as.line(1, "}");
    as.line(0, "}");
}

// A class name from the settings goes into code: anything but an identifier is refused.
bool isIdentifier(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Splits on LF and drops one trailing CR per line, so CR LF and LF text both work. A final newline
// adds no empty line, but empty lines inside the text are kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Keeps the first entry unless it is deleted. Any other undeleted sequence is kept only when its
// parent key frame is in list. For [root, A with a listed parent, B without], the result is [root,
// A]. Input order is kept, and it later becomes each sequence's index.
std::vector<Sequence*> flashSequences(const SequenceList& sequences, const std::vector<KeyFrame*>& list) {
    std::unordered_set<const KeyFrame*> listed(list.begin(), list.end());
    std::vector<Sequence*> carried;
    for (size_t i = 0; i < sequences.size(); ++i) {
        Sequence* sequence = sequences[i].get();
        if (sequence->deleted) continue;
        if (i == 0 || (sequence->parentKeyFrame && listed.contains(sequence->parentKeyFrame)))
            carried.push_back(sequence);
    }
    return carried;
}

// Takes the last output key frame of each sequence after the first, in order, for the branch
// strip.
std::vector<KeyFrame*> branchStripFrames(const std::vector<Sequence*>& sequences) {
    std::vector<KeyFrame*> frames;
    for (size_t i = 1; i < sequences.size(); ++i) {
        // A branch emptied for re-recording has no picture to show.
        const std::vector<KeyFrame*> keyFrames = sequences[i]->outputKeyFrames();
        if (!keyFrames.empty()) frames.push_back(keyFrames.back());
    }
    return frames;
}

// The section writers must run in this order, because each one appends to the same text inside the
// class opened by writeHeader.
std::string staticAnimationDataLoaderText(const StaticLoaderValues& values) {
    // Indices are set through the pointers before any section is written. The generated code
    // addresses sequences and key frames by these indices, so they must match the positions in
    // values.sequences and values.list.
    for (size_t i = 0; i < values.sequences.size(); ++i) values.sequences[i]->index = static_cast<int32_t>(i);
    for (size_t i = 0; i < values.list.size(); ++i) values.list[i]->index = static_cast<int32_t>(i);
    CrLfText as;
    writeHeader(as);
    writeLoad(as, values);
    writeLoadLogo(as, values);
    writeLoad3DData(as, values);
    writeLoadSnapshotData(as, values);
    writeTail(as, values);
    return as.take();
}

// Rewrites the shipped main class. Four known lines are replaced at their first occurrence by
// generated lines at the same tab indent; every other line is copied, ending in CR LF. If any
// known line is missing, the function returns false with a message naming it, and text is left
// unchanged.
bool playerMainSourceText(const std::string& shippedText, const PlayerSettingsValues& values, std::string& text,
                          std::string* error) {
    // A locale name that is not a plain identifier would be written into code, so it falls back to
    // LocaleChinese.
    const std::string locale = isIdentifier(values.localeClass) ? values.localeClass : "LocaleChinese";
    struct Generated {
        std::string_view shipped;
        std::vector<std::string> lines;
        bool found = false;
    };
    std::vector<std::string> settingsLines = {
        std::string("model.bShowPelmoraMenu = ") + (values.showMenu ? "true" : "false") + ";",
        std::string("model.showAboutButton = ") + (values.showAboutButton ? "true" : "false") + ";"};
    std::vector<std::string> navigation;
    if (!values.navigateText.empty()) navigation.push_back("model.navigateText = " + quotedLiteral(values.navigateText) + ";");
    if (!values.navigateURL.empty()) navigation.push_back("model.navigateURL = " + quotedLiteral(values.navigateURL) + ";");
    Generated generated[] = {
        {"locale = new LocaleChinese();", {"locale = new " + locale + "();"}},
        {"model.zelHome = \"\";", {"model.zelHome = " + quotedLiteral(values.homeAddress) + ";"}},
        {"model.bShowPelmoraMenu = false;", {settingsLines[0]}},
        {"model.showAboutButton = false;", {settingsLines[1]}},
    };
    // Navigation lines follow the showAboutButton line. When both navigation values are empty, the
    // settings line alone replaces it.
    generated[3].lines.insert(generated[3].lines.end(), navigation.begin(), navigation.end());

    CrLfText out;
    for (const std::string& line : splitLines(shippedText)) {
        // Only leading tabs count as indent, so a line indented with spaces does not match. An
        // empty or tabs-only line gives empty content, which matches no known line.
        const size_t indent = line.find_first_not_of('\t');
        const std::string_view content = indent == std::string::npos ? std::string_view() : std::string_view(line).substr(indent);
        Generated* match = nullptr;
        for (Generated& g : generated)
            if (!g.found && content == g.shipped) match = &g;
        if (!match) {
            out.line(line);
            continue;
        }
        match->found = true;
        for (const std::string& replacement : match->lines) out.line(static_cast<int>(indent), replacement);
    }
    for (const Generated& g : generated)
        if (!g.found) {
            if (error) *error = "the player's main class lacks the line " + std::string(g.shipped);
            return false;
        }
    text = out.take();
    return true;
}

// Each path is single-quoted. The compiler runs from treeFolder, so compile.err lands there. The
// trailing newline ends the line in the command file.
std::string flashCompileCommand(const std::string& treeFolder, const std::string& compilerPath,
                                const std::string& outputPath) {
    return "cd " + shellQuoted(treeFolder) + " && " + shellQuoted(compilerPath) +
           " -compiler.source-path=./src src/com/pelmora/web3d/Vir3OZodudi.as -output " + shellQuoted(outputPath) +
           " 2> compile.err\n";
}

}  // namespace Vortiq
