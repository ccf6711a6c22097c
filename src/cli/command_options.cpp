/*
 * Turns command-line arguments into CommandOptions through one static table of option specs, each
 * pairing a name, help text and a function that parses the value into its field. parseOptions
 * walks the arguments, splits --name=value, admits only names found in both the table and the
 * caller's accepted list, refuses repeats of non-repeatable options and gathers the many values of
 * --pictures. The value parsers are public too; each returns nullopt and writes a message to
 * *error when error is not null. describeOptions formats the same table as help text for the
 * accepted names.
 */
#include "cli/command_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "capture/sequence.h"
#include "core/string_table.h"

namespace rotalux::cli {

namespace {

// Writes the message only when the caller asked for one, and returns false so that a check can end
// with return fail(...).
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// The same for parsers that return an optional: the message goes to *error and the result is
// empty.
template <typename T>
std::optional<T> failed(std::string* error, std::string message) {
    fail(error, std::move(message));
    return std::nullopt;
}

// Values holding a carriage return or a line feed are refused wherever this is asked, so such
// values stay one line.
bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Strips only spaces and tabs from both ends; " 5" with a trailing tab becomes "5", and a value of
// blanks alone becomes empty.
std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// How one option changes the options; returns false with a message for a bad value.
using ApplyOption = std::function<bool(CommandOptions&, std::string_view value, std::string* error)>;

// One row of the option table: repeatable lets the name appear more than once, and manyValues
// makes parseOptions call apply once per value.
struct OptionSpec {
    std::string_view name;
    std::string_view valueName;  // empty for a flag
    std::string_view help;
    ApplyOption apply;
    bool repeatable = false;
    bool manyValues = false;  // takes every argument up to the next option
};

// A whole number in [low, high], or a message naming the option.
std::optional<int32_t> parseWhole(std::string_view text, int32_t low, int32_t high, std::string_view option,
                                  std::string* error) {
    int32_t value = 0;
    // from_chars takes no leading blanks or plus sign and reports result_out_of_range for numbers
    // beyond int32_t, so "+5" and "99999999999" both fail.
    auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and lie in range: "12a" stops early and fails, "" fails, and
    // "0" fails against a low of 1.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return failed<int32_t>(error, std::string(option) + " needs a whole number from " + std::to_string(low) +
                                          " to " + std::to_string(high) + ", got \"" + std::string(text) + "\"");
    return value;
}

// Stores a parsed number in the option's field; false when parsing failed.
bool store(std::optional<int32_t>& field, std::optional<int32_t> value) {
    // On failure the field keeps what it held and parseWhole has already written the message, so
    // only success is reported back.
    if (value) field = value;
    return value.has_value();
}

// Only one import kind may be chosen, but the same kind again is accepted, which lets --pictures
// gather many files.
bool setImport(CommandOptions& o, ImportKind kind, std::string_view path, std::string_view option,
               std::string* error) {
    if (o.import.kind != ImportKind::none && o.import.kind != kind)
        return fail(error, "give only one of --pictures, --folder, --video and --animation");
    if (path.empty() || hasLineBreak(path)) return fail(error, std::string(option) + " needs a file or folder name");
    o.import.kind = kind;
    // Pictures are appended to the newest batch, which parseOptions opens before each --pictures
    // occurrence; the other kinds keep a single path.
    if (kind == ImportKind::pictures) {
        o.import.batches.back().push_back(std::string(path));
    } else {
        o.import.path = std::string(path);
    }
    return true;
}

// An empty value is stored as an empty string rather than left unset, which the help text calls
// removing the logo, text or music.
bool setText(std::optional<std::string>& field, std::string_view value, std::string_view option, std::string* error) {
    if (hasLineBreak(value)) return fail(error, std::string(option) + " must be one line");
    field = std::string(value);
    return true;
}

// Built once on first use as a function-local static; findOption searches it in order, so the
// first row with a name wins.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--source", "demo|video:FILE|webcam:N|canon[:PORT]|nikon[:PORT]", "where the frames come from",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // parseSourceSpec writes its own message; the source is replaced only when the text
             // parsed.
             std::optional<SourceSpec> spec = parseSourceSpec(v, e);
             if (spec) o.source = *spec;
             return spec.has_value();
         }},
        {"--set", "Section.Key=Value", "write a settings key before recording (repeatable)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Each --set adds one assignment in argument order, so a later --set of the same key
             // comes after an earlier one.
             std::optional<SettingAssignment> assignment = parseSettingAssignment(v, e);
             if (assignment) o.settings.push_back(*assignment);
             return assignment.has_value();
         },
         true},
        {"--fast", "", "run on a simulated clock, as fast as the computer can (demo and video sources)",
         [](CommandOptions& o, std::string_view, std::string*) { return o.fast = true; }},
        {"--json", "", "print one JSON object per line for every event",
         [](CommandOptions& o, std::string_view, std::string*) { return o.json = true; }},
        {"--out", "DIR", "folder for the pictures (default: a new folder under Output/Pictures)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Refuses an empty name, as given by --out=, and one with a line break.
             if (v.empty() || hasLineBreak(v)) return fail(e, "--out needs a folder name");
             o.outputFolder = std::string(v);
             return true;
         }},
        {"--seconds", "N", "stop after N seconds of recording time",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // A failed parse leaves seconds empty, but parseOptions stops on the false result
             // anyway.
             o.seconds = parseSeconds(v, e);
             return o.seconds.has_value();
         }},
        {"--hand", "", "record a sequence by hand instead of one turn of the turntable",
         [](CommandOptions& o, std::string_view, std::string*) { return o.byHand = true; }},
        {"--pictures", "FILE...", "import these pictures (a batch with one name and numbers is put in number order)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Called once per file name, since --pictures is both repeatable and many-valued.
             return setImport(o, ImportKind::pictures, v, "--pictures", e);
         },
         true, true},
        {"--folder", "DIR", "import the .jpg, .jpeg and .png pictures of a folder",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return setImport(o, ImportKind::folder, v, "--folder", e);
         }},
        {"--video", "FILE", "import pictures taken out of a video (App.FramesPerPicture, App.AutoRemove)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return setImport(o, ImportKind::video, v, "--video", e);
         }},
        {"--animation", "FILE.xml", "import an animation saved as pictures (its data file)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return setImport(o, ImportKind::animation, v, "--animation", e);
         }},
        {"--publish", "TYPE:PATH", "publish as pictures:DIR, html5:FILE.html, gif:FILE.gif, flash:FILE.swf or flash-folder:DIR (repeatable)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             std::optional<PublishTarget> target = parsePublishTarget(v, e);
             if (target) o.publish.targets.push_back(*target);
             return target.has_value();
         },
         true},
        {"--frames", "N", "how many root key frames to publish (default: 30, at most those recorded)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // A count from 1 to 100000; whether that many root key frames were recorded is not
             // checked here.
             return store(o.publish.rootFrames, parseWhole(v, 1, 100000, "--frames", e));
         }},
        {"--size", "WxH", "picture size (default: the source's for pictures, else the stored size)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             std::optional<PictureSize> size = parsePictureSize(v, e);
             if (size) o.publish.size = size;
             return size.has_value();
         }},
        {"--quality", "Q", "JPEG quality 1 to 100 (default: the stored one, 90)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return store(o.publish.quality, parseWhole(v, 1, 100, "--quality", e));
         }},
        {"--scale", "2|3|4", "HTML5: enlargement of the big pictures (default 2)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Only 2, 3 or 4 are accepted as the enlargement.
             return store(o.publish.enlargeScale, parseWhole(v, 2, 4, "--scale", e));
         }},
        {"--direction", "cw|ccw", "the turntable's direction (default: the recorded one, else clockwise)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Any text other than cw or ccw, upper case included, is refused.
             if (v == "cw") o.publish.direction = Vortiq::Sequence::kClockwise;
             else if (v == "ccw") o.publish.direction = Vortiq::Sequence::kCounterClockwise;
             else return fail(e, "--direction needs cw or ccw, got \"" + std::string(v) + "\"");
             return true;
         }},
        {"--delay", "MS", "GIF: milliseconds per frame, 10 to 1000 (default: the stored one, 200)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return store(o.publish.delayMs, parseWhole(v, 10, 1000, "--delay", e));
         }},
        {"--max-size", "BYTES|NMB|none", "GIF: keep the file under this size by publishing fewer frames",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // parseFileSize gives 0 for none, so --max-size none stores 0 rather than leaving the
             // field unset.
             std::optional<int64_t> size = parseFileSize(v, e);
             if (size) o.publish.maxFileSize = size;
             return size.has_value();
         }},
        {"--logo", "PATH|URL", "logo picture stamped on the GIF and carried by the pictures (\"\" removes it)",
         [](CommandOptions& o, std::string_view v, std::string* e) { return setText(o.publish.logo, v, "--logo", e); }},
        {"--logo-text", "TEXT", "line of logo text (\"\" removes it)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             return setText(o.publish.logoText, v, "--logo-text", e);
         }},
        {"--music", "FILE", "background music carried by the pictures (\"\" removes it)",
         [](CommandOptions& o, std::string_view v, std::string* e) { return setText(o.publish.music, v, "--music", e); }},
        {"--adjust", "brightness=B,contrast=C,saturation=S,hue=H",
         "adjust every picture: brightness and saturation -100..100, contrast -10..10, hue -180..180",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             o.edits.adjustment = parseAdjustment(v, e);
             return o.edits.adjustment.has_value();
         }},
        {"--crop", "X,Y,W,H", "crop every picture to W x H pixels from X,Y (after --adjust)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             o.edits.crop = parseCrop(v, e);
             return o.edits.crop.has_value();
         }},
        {"--rotate", "cw|ccw|180", "turn every picture a quarter clockwise, counter-clockwise or half (after --crop)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // The turn is chosen before the text is checked; an unknown text falls to halfTurn
             // here and is refused just below, so it is never stored.
             const Vortiq::Turn turn = v == "cw" ? Vortiq::Turn::clockwise
                                       : v == "ccw" ? Vortiq::Turn::counterClockwise
                                                    : Vortiq::Turn::halfTurn;
             if (v != "cw" && v != "ccw" && v != "180")
                 return fail(e, "--rotate needs cw, ccw or 180, got \"" + std::string(v) + "\"");
             // Inserted at the front so the quarter or half turn comes before a flip even when
             // --flip was given first; neither option is repeatable, so turns holds at most one of
             // each.
             o.edits.turns.insert(o.edits.turns.begin(), turn);
             return true;
         }},
        {"--flip", "h|v", "mirror every picture left-right (h) or top-bottom (v), after --rotate",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // Flips are appended, after any turn.
             if (v == "h") o.edits.turns.push_back(Vortiq::Turn::flipHorizontal);
             else if (v == "v") o.edits.turns.push_back(Vortiq::Turn::flipVertical);
             else return fail(e, "--flip needs h or v, got \"" + std::string(v) + "\"");
             return true;
         }},
        {"--erase-background", "auto[:R,G,B[:THRESHOLD]]",
         "replace the background around the object by the EraseBG.Fill colour (background, white or R,G,B); "
         "the background colour is taken from the picture borders unless given, THRESHOLD 0..99 "
         "(default EraseBG.ColorThreshold, 50); last of the edits",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // auto alone keeps the request's default colour and threshold.
             o.edits.erase = parseEraseBackground(v, e);
             return o.edits.erase.has_value();
         }},
        {"--start", "N", "start the turn at root key frame N (1 is the first)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             // 1 is the first root key frame; the upper bound is not compared with the recorded
             // count here.
             return store(o.edits.start, parseWhole(v, 1, 100000, "--start", e));
         }},
        {"--overwrite", "", "replace outputs that already exist",
         [](CommandOptions& o, std::string_view, std::string*) { return o.publish.overwrite = true; }},
    };
    return table;
}

// A linear, exact and case-sensitive search: --Fast is not found, and parseOptions treats null as
// an unknown option.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& spec : optionTable())
        if (spec.name == name) return &spec;
    return nullptr;
}

}  // namespace

// Accepts demo, video:turn.mp4, webcam:0, canon or canon:usb:001,005; the video file is not
// checked for existence here.
std::optional<SourceSpec> parseSourceSpec(std::string_view text, std::string* error) {
    SourceSpec spec;
    if (text == "demo") {
        spec.kind = SourceKind::demo;
        return spec;
    }
    if (text.starts_with("video:")) {
        spec.kind = SourceKind::videoFile;
        // Everything after the prefix is the file name, colons included.
        spec.file = std::string(text.substr(6));
        if (spec.file.empty()) return failed<SourceSpec>(error, "video: needs a file name, as in video:turn.mp4");
        return spec;
    }
    if (text.starts_with("webcam:")) {
        std::string_view number = text.substr(7);
        spec.kind = SourceKind::webcam;
        // Parses straight into the spec; webcam:-1 parses but is refused by the check below, while
        // webcam:+1 and webcam:1x fail in parsing.
        auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), spec.webcamIndex);
        if (number.empty() || code != std::errc() || end != number.data() + number.size() || spec.webcamIndex < 0)
            return failed<SourceSpec>(error, "webcam: needs a device number 0 or more, as in webcam:0");
        return spec;
    }
    // The name must stand alone or be followed by a colon, so canonx is unknown rather than a
    // canon with a port.
    for (auto [name, kind] : {std::pair{std::string_view("canon"), SourceKind::canon},
                              std::pair{std::string_view("nikon"), SourceKind::nikon}}) {
        if (text == name || (text.starts_with(name) && text.size() > name.size() && text[name.size()] == ':')) {
            spec.kind = kind;
            // Everything after the first colon is the port, so nikon:usb:001,005 gives
            // usb:001,005; canon: alone gives an empty port and is refused.
            if (text.size() > name.size()) spec.cameraPort = std::string(text.substr(name.size() + 1));
            if (text.size() > name.size() && spec.cameraPort.empty())
                return failed<SourceSpec>(error, std::string(name) + ": needs a camera port after the colon, as in " +
                                                     std::string(name) + ":usb:001,005");
            return spec;
        }
    }
    return failed<SourceSpec>(error, "unknown source \"" + std::string(text) +
                                         "\" (use demo, video:FILE, webcam:N, canon[:PORT] or nikon[:PORT])");
}

// Splits at the first dot and the first equals sign, which must come in that order:
// View.RefreshPeriod=50 gives section View, key RefreshPeriod, value 50, and A.B.C=x=y gives key
// B.C and value x=y. Section and key are trimmed, the value is kept as typed.
std::optional<SettingAssignment> parseSettingAssignment(std::string_view text, std::string* error) {
    const size_t equals = text.find('=');
    const size_t dot = text.find('.');
    if (equals == std::string_view::npos || dot == std::string_view::npos || dot > equals)
        return failed<SettingAssignment>(error, "--set needs Section.Key=Value, got \"" + std::string(text) + "\"");
    SettingAssignment assignment{std::string(trim(text.substr(0, dot))),
                                 std::string(trim(text.substr(dot + 1, equals - dot - 1))),
                                 std::string(text.substr(equals + 1))};
    // What the settings file could not store back as the same section and key.
    const bool badSection = assignment.section.empty() || assignment.section.find(']') != std::string::npos;
    // Only a key that starts with [, ; or # is refused; those characters later in the key are
    // kept. A line break anywhere, the value included, is refused too.
    const bool badKey = assignment.key.empty() || assignment.key.find_first_of("[;#") == 0;
    if (badSection || badKey || hasLineBreak(text))
        return failed<SettingAssignment>(error, "--set: \"" + std::string(text) + "\" is not a storable setting");
    return assignment;
}

std::optional<double> parseSeconds(std::string_view text, std::string* error) {
    double seconds = 0;
    // from_chars for double accepts forms such as 1.5 and 2e1 and also inf and nan, which the
    // isfinite test refuses; the upper bound of 86400 seconds is 86 400 000 milliseconds.
    auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // A day is far beyond any turn; the limit is kept in 32-bit milliseconds.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 86400)
        return failed<double>(error, "--seconds needs a number of seconds above 0, got \"" + std::string(text) + "\"");
    return seconds;
}

// Each kind is tried by its prefix; flash-folder: never matches flash: because its sixth character
// is a hyphen. Folder kinds return after trimming; file kinds must name a file with the right
// extension or none.
std::optional<PublishTarget> parsePublishTarget(std::string_view text, std::string* error) {
    struct Kind {
        std::string_view prefix;
        Vortiq::SaveType type;
        std::string_view extension;  // empty for a folder
        bool singleSwf = true;
    };
    static constexpr Kind kinds[] = {{"pictures:", Vortiq::SaveType::pictures, "", true},
                                     {"html5:", Vortiq::SaveType::html5, ".html", true},
                                     {"gif:", Vortiq::SaveType::gif, ".gif", true},
                                     {"flash:", Vortiq::SaveType::flash, ".swf", true},
                                     {"flash-folder:", Vortiq::SaveType::flash, "", false}};
    for (const Kind& kind : kinds) {
        if (!text.starts_with(kind.prefix)) continue;
        // singleSwf is false only for flash-folder:.
        PublishTarget target{kind.type, std::string(text.substr(kind.prefix.size())), kind.singleSwf};
        // Whether the path ended in a slash is taken before trailing slashes are stripped, so
        // gif:out/ is known to name a folder even when out does not exist; the strip keeps one
        // character, so pictures:/ stays /.
        const bool namesFolder = !target.path.empty() && target.path.back() == '/';
        while (target.path.size() > 1 && target.path.back() == '/') target.path.pop_back();
        // Refuses an empty path, such as html5: with nothing after it.
        if (target.path.empty() || hasLineBreak(target.path))
            return failed<PublishTarget>(error, "--publish " + std::string(kind.prefix) + " needs a path");
        if (kind.extension.empty()) return target;
        const std::filesystem::path path(target.path);
        // With an error code, is_directory gives false instead of throwing when the path is
        // missing or cannot be read.
        std::error_code code;
        // A folder is never turned into a file beside it ("out" into "out.html").
        if (namesFolder || std::filesystem::is_directory(path, code))
            return failed<PublishTarget>(error, "--publish " + std::string(kind.prefix) + " needs a file name, and " +
                                                    target.path + " is a folder (give " +
                                                    (path / ("name" + std::string(kind.extension))).string() + ")");
        // The extension is compared in lower case, so gif:Turn.GIF is accepted and kept as typed;
        // gif:turn becomes turn.gif, and gif:turn.png is refused with a string-table message.
        std::string extension = path.extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension.empty()) {
            target.path += kind.extension;
        } else if (extension != kind.extension) {
            return failed<PublishTarget>(error, loadString(329) + " (--publish " + std::string(kind.prefix) +
                                                    " needs a " + std::string(kind.extension) + " file)");
        }
        return target;
    }
    return failed<PublishTarget>(error, "--publish needs pictures:DIR, html5:FILE.html, gif:FILE.gif, flash:FILE.swf or flash-folder:DIR, got \"" +
                                            std::string(text) + "\"");
}

// Splits at the first lower-case x: 640x480 gives 640 by 480, while 640X480 and 640x fail. Both
// halves share one message, so parseWhole is given no error to write.
std::optional<PictureSize> parsePictureSize(std::string_view text, std::string* error) {
    const size_t x = text.find('x');
    const std::string message = "--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxPictureSide) +
                                ", got \"" + std::string(text) + "\"";
    if (x == std::string_view::npos) return failed<PictureSize>(error, message);
    std::optional<int32_t> width = parseWhole(text.substr(0, x), 1, kMaxPictureSide, "--size", nullptr);
    std::optional<int32_t> height = parseWhole(text.substr(x + 1), 1, kMaxPictureSide, "--size", nullptr);
    if (!width || !height) return failed<PictureSize>(error, message);
    return PictureSize{*width, *height};
}

std::optional<int64_t> parseFileSize(std::string_view text, std::string* error) {
    // The number checks below never yield 0, so 0 stands only for none.
    if (text == "none") return 0;
    const std::string message = "--max-size needs bytes, megabytes (3MB) or none, got \"" + std::string(text) + "\"";
    std::string_view number = text;
    // Only MB or mb mark megabytes; Mb, or a space before the suffix, leaves a number that fails
    // to parse.
    const bool megabytes = text.ends_with("MB") || text.ends_with("mb");
    if (megabytes) number.remove_suffix(2);
    double value = 0;
    auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || code != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
        value <= 0)
        return failed<int64_t>(error, message);
    // MaxFileSize is read back as a 32-bit integer.
    const double bytes = megabytes ? std::trunc(value * 1024 * 1024) : value;
    // Megabytes are truncated to whole bytes: 3MB is 3 145 728, 1.5MB is 1 572 864, and
    // 0.0000001MB truncates to 0 and is refused. Plain byte counts must already be whole, so
    // 1000.5 fails, and 2048MB, 2 147 483 648 bytes, exceeds INT32_MAX.
    if (bytes != std::trunc(bytes) || bytes < 1 || bytes > INT32_MAX) return failed<int64_t>(error, message);
    return static_cast<int64_t>(bytes);
}

// Takes comma-separated name=value items in any order, each at most once; names not given stay 0.
// contrast=3,hue=-90 gives 0, 3, 0, -90 in the order brightness, contrast, saturation, hue, each
// checked against plus or minus its limit.
std::optional<std::array<int32_t, 4>> parseAdjustment(std::string_view text, std::string* error) {
    static constexpr std::string_view names[] = {"brightness", "contrast", "saturation", "hue"};
    static constexpr int32_t limits[] = {100, 10, 100, 180};
    std::array<int32_t, 4> values{};
    std::array<bool, 4> given{};
    const std::string usage = " (use brightness=B,contrast=C,saturation=S,hue=H, any of them)";
    if (text.empty()) return failed<std::array<int32_t, 4>>(error, "--adjust needs at least one value" + usage);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // The rest is cut off before the item is checked, so the trailing-comma test at the end of
        // the loop sees only what remains.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t equals = item.find('=');
        const std::string_view name = trim(item.substr(0, equals));
        const size_t index = static_cast<size_t>(std::find(std::begin(names), std::end(names), name) - std::begin(names));
        // Index 4 means the name was not found; an empty item, as between two commas, has no
        // equals sign and is refused here too.
        if (equals == std::string_view::npos || index == 4)
            return failed<std::array<int32_t, 4>>(error, "--adjust: unknown value \"" + std::string(item) + "\"" + usage);
        if (given[index])
            return failed<std::array<int32_t, 4>>(error, "--adjust: " + std::string(name) + " is given twice");
        const std::string option = "--adjust " + std::string(name);
        // Unlike the other parsers calling parseWhole, this passes error on, so the message names
        // the value, as in --adjust hue.
        const std::optional<int32_t> value =
            parseWhole(trim(item.substr(equals + 1)), -limits[index], limits[index], option, error);
        if (!value) return std::nullopt;
        values[index] = *value;
        given[index] = true;
        // A comma with nothing after it empties the text and would end the loop quietly, so it is
        // caught here: hue=5, fails.
        if (comma != std::string_view::npos && text.empty())
            return failed<std::array<int32_t, 4>>(error, "--adjust ends with a comma" + usage);
    }
    return values;
}

// Exactly four numbers: 10,20,300,200 gives the edges left 10, top 20, right 310, bottom 220,
// since width and height are added to X and Y.
std::optional<Vortiq::CropRect> parseCrop(std::string_view text, std::string* error) {
    const std::string message = "--crop needs X,Y,WIDTH,HEIGHT in picture pixels (X and Y 0 or more, WIDTH and "
                                "HEIGHT 1 or more), got \"" + std::string(text) + "\"";
    int32_t v[4];
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        // This single test refuses too few and too many values: with 1,2,3 the third number has no
        // comma after it, and with 1,2,3,4,5 the fourth still has one.
        if ((i < 3) == (comma == std::string_view::npos)) return failed<Vortiq::CropRect>(error, message);
        const std::optional<int32_t> value =
            parseWhole(trim(rest.substr(0, comma)), i < 2 ? 0 : 1, kMaxPictureSide * 4, "--crop", nullptr);
        if (!value) return failed<Vortiq::CropRect>(error, message);
        v[i] = *value;
        rest = i < 3 ? rest.substr(comma + 1) : std::string_view();
    }
    return Vortiq::CropRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// auto keeps the request's defaults; auto:R,G,B sets the background colour, and auto:R,G,B:T the
// threshold as well, as in auto:255,255,255:20.
std::optional<Vortiq::EraseRequest> parseEraseBackground(std::string_view text, std::string* error) {
    const std::string message = "--erase-background needs auto, auto:R,G,B or auto:R,G,B:THRESHOLD (colour 0 to "
                                "255 each, threshold 0 to 99), got \"" + std::string(text) + "\"";
    Vortiq::EraseRequest request;
    if (text == "auto") return request;
    if (!text.starts_with("auto:")) return failed<Vortiq::EraseRequest>(error, message);
    std::string_view rest = text.substr(5);
    // The first colon after auto: separates colour from threshold; without one the whole rest is
    // the colour and the threshold stays unset.
    const size_t colon = rest.find(':');
    std::string_view colour = rest.substr(0, colon);
    int32_t c[3];
    for (int i = 0; i < 3; ++i) {
        const size_t comma = colour.find(',');
        // The same comma test as parseCrop: exactly three components, so auto: alone and auto:1,2
        // fail.
        if ((i < 2) == (comma == std::string_view::npos)) return failed<Vortiq::EraseRequest>(error, message);
        const std::optional<int32_t> value = parseWhole(trim(colour.substr(0, comma)), 0, 255, "", nullptr);
        if (!value) return failed<Vortiq::EraseRequest>(error, message);
        c[i] = *value;
        colour = i < 2 ? colour.substr(comma + 1) : std::string_view();
    }
    request.background = Vortiq::RgbColour{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
    if (colon != std::string_view::npos) {
        // A colon with nothing after it, as in auto:1,2,3:, gives an empty threshold and is
        // refused.
        request.threshold = parseWhole(trim(rest.substr(colon + 1)), 0, 99, "", nullptr);
        if (!request.threshold) return failed<Vortiq::EraseRequest>(error, message);
    }
    return request;
}

// Each argument must begin with --; a value comes after an equals sign or as the next argument. An
// option counts only when it is both in the table and in accepted, so each command admits its own
// subset.
bool parseOptions(std::span<const std::string> args, OptionNames accepted, CommandOptions& options,
                  std::string* error) {
    std::set<std::string_view> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!arg.starts_with("--")) return fail(error, "unexpected argument \"" + std::string(arg) + "\"");
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Splits at the first equals sign, so --set=A.B=C gives the value A.B=C; an inline value
        // may be empty, as in --logo=.
        if (size_t equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr || std::find(accepted.begin(), accepted.end(), name) == accepted.end())
            return fail(error, "unknown option " + std::string(name));
        // seen holds views into the static table, which outlive this call; repeatable options are
        // never recorded in it.
        if (!spec->repeatable && !seen.insert(spec->name).second)
            return fail(error, std::string(name) + " is given twice");
        if (spec->manyValues) {
            // Each --pictures occurrence opens a new batch, so --pictures a.jpg b.jpg --pictures
            // c.jpg makes two batches.
            if (spec->name == "--pictures") options.import.batches.emplace_back();
            size_t taken = 0;
            if (inlineValue) {
                if (!spec->apply(options, *inlineValue, error)) return false;
                ++taken;
            }
            // Takes following arguments until one starts with --: --pictures a.jpg b.jpg --out d
            // gives a.jpg and b.jpg, after the inline value when there is one.
            for (; i + 1 < args.size() && !std::string_view(args[i + 1]).starts_with("--"); ++taken)
                if (!spec->apply(options, args[++i], error)) return false;
            // Neither an inline value nor a following one: --pictures at the end or straight
            // before another option.
            if (taken == 0) return fail(error, std::string(name) + " needs a value: " + std::string(spec->valueName));
            continue;
        }
        std::string_view value;
        // A flag refuses an inline value, so --json=1 is an error.
        if (spec->valueName.empty()) {
            if (inlineValue) return fail(error, std::string(name) + " takes no value");
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it holds, so --out --json makes --json the
            // folder name.
            value = args[++i];
        } else {
            return fail(error, std::string(name) + " needs a value: " + std::string(spec->valueName));
        }
        if (!spec->apply(options, value, error)) return false;
    }
    return true;
}

// Lists the accepted names in their given order, skipping names the table lacks. Name and
// placeholder are padded to 34 characters, or followed by two spaces when already that long, so
// the help texts line up.
std::string describeOptions(OptionNames accepted) {
    std::string text;
    for (std::string_view name : accepted) {
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr) continue;
        std::string left = "  " + std::string(spec->name);
        if (!spec->valueName.empty()) left += " " + std::string(spec->valueName);
        if (left.size() < 34) left.resize(34, ' ');
        else left += "  ";
        text += left + std::string(spec->help) + "\n";
    }
    return text;
}

}  // namespace rotalux::cli
