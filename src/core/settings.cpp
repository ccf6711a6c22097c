/*
 * Builds the process-wide Settings: the constructor derives every file and folder path from the
 * data root and program folder, seeds the user INI file and creates the folders the program
 * writes. Each key read or write opens the INI file through IniFile, so values are held in memory
 * only in the fields filled at construction. instance creates the object lazily under a mutex and
 * destroyInstance drops it. runFolder hands out per-run subfolders that are removed together with
 * the object.
 */
#include "core/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/ini_file.h"
#include "core/paths.h"

namespace rotalux {
namespace {

struct TheInstance {
    std::mutex mutex;
    std::unique_ptr<Settings> settings;
};

// A function-local static, so the holder is built on first use and its mutex exists before any
// instance() call.
TheInstance& theInstance() {
    static TheInstance one;
    return one;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Integer part of value, kept inside the int range (NaN gives 0) instead of the
// undefined conversion of an out-of-range double.
int truncatedToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

Settings& Settings::instance() {
    TheInstance& one = theInstance();
    std::lock_guard<std::mutex> lock(one.mutex);
    // The global qualifier is needed because the member programFolder() would otherwise hide the
    // free function inside this member's scope.
    if (!one.settings) one.settings = std::make_unique<Settings>(dataRootFolder(), ::rotalux::programFolder());
    return *one.settings;
}

void Settings::destroyInstance() {
    TheInstance& one = theInstance();
    std::lock_guard<std::mutex> lock(one.mutex);
    one.settings.reset();
}

Settings::Settings(std::string dataRoot, std::string programFolder)
    : dataRoot_(std::move(dataRoot)), programFolder_(std::move(programFolder)) {
    cameraUtilityProgram_ = joinPath(programFolder_, "EOS Utility/EOS Utility.exe");

    // Runs before iniPath_ is built, and drops a trailing separator from dataRoot_ in place.
    ensureDirectory(dataRoot_);
    iniPath_ = joinPath(dataRoot_, "config.ini");

    // The shipped defaults seed a first start only; a user's file is never replaced.
    const std::string shippedIni = joinPath(programFolder_, "config.ini");
    if (std::optional<std::string> shipped = readSmallFile(shippedIni))
        writeFileAtomically(iniPath_, *shipped, /*replaceExisting=*/false);

    // Copies the shipped file's Turn/TestSpeed into the user file on every construction, so this
    // one key follows the shipped file rather than the user's edits.
    testSpeed_ = IniFile(shippedIni).readString("Turn", "TestSpeed");
    setString("Turn", "TestSpeed", testSpeed_);

    const std::string outputFolder = joinPath(dataRoot_, "Output");
    flashOutputFolder_ = joinPath(outputFolder, "Flash");
    gifOutputFolder_ = joinPath(outputFolder, "GIF");
    html5OutputFolder_ = joinPath(outputFolder, "Html5");
    picturesOutputFolder_ = joinPath(outputFolder, "Pictures");

    // Read from the user file that was just seeded, with the folder name taken relative to the
    // program folder. An empty or missing key gives the default name.
    html5HomeFolder_ = joinPath(programFolder_, getString("HTML5", "Html5HomeDir", "Html5"));
    flashHomeFolder_ = joinPath(programFolder_, getString("Flash", "FlashHomeDir", "Flash"));

    // Folders the program writes live under the data root: the program folder may be an
    // installed, read-only one.
    flashCompileFolder_ = joinPath(dataRoot_, "CompileFlash");
    compileCommandFile_ = joinPath(flashCompileFolder_, "compile.sh");
    compileErrorFile_ = joinPath(flashCompileFolder_, "Vir3OZodudi/compile.err");
    compilePreviewFolder_ = joinPath(flashCompileFolder_, "Preview");
    previewTargetFolder_ = joinPath(compilePreviewFolder_, "PreviewTarget");
    playerFile_ = joinPath(programFolder_, "Vir3OZodudi.swf");
    flashPlayerProgram_ = joinPath(flashHomeFolder_, "FlashPlayer");
    flashHomePreviewFolder_ = joinPath(flashHomeFolder_, "Preview");
    previewPlayerFile_ = joinPath(compilePreviewFolder_, "PreviewVir3OZodudi.swf");
    previewPageFile_ = joinPath(compilePreviewFolder_, "PreviewVir3OZodudi.html");
    imagesFolder_ = joinPath(dataRoot_, "images");
    logoCacheFile_ = joinPath(imagesFolder_, "logo_cache.jpg");
    editSourceFolder_ = joinPath(imagesFolder_, "src");
    editDestinationFolder_ = joinPath(imagesFolder_, "dest");
    videoPicturesFolder_ = joinPath(dataRoot_, "videoPictures");

    // The recursion creates CompileFlash and Preview on the way to PreviewTarget. Failures are
    // ignored here.
    ensureDirectory(previewTargetFolder_);
    ensureDirectory(imagesFolder_);
    ensureDirectory(videoPicturesFolder_);
    ensureDirectory(editSourceFolder_);
    ensureDirectory(editDestinationFolder_);

    // Read once; setInputType changes only the field, not the file.
    inputType_ = getInt("View", "InputType", 1);
}

std::string Settings::getString(std::string_view section, std::string_view key, std::string_view def) const {
    std::optional<std::string> value = IniFile(iniPath_).read(section, key);
    // An empty value counts as missing, so a key written as "Key=" yields def.
    if (!value || value->empty()) return std::string(def);
    return std::move(*value);
}

bool Settings::getBool(std::string_view section, std::string_view key, bool def) const {
    std::string value = getString(section, key);
    if (value.empty()) return def;
    value = lowerAscii(std::move(value));
    // Case-insensitive: "TRUE" and "1" give true, while "yes" or "on" give false rather than def.
    return value == "true" || value == "1";
}

std::string Settings::runFolder(const std::string& sharedFolder) const {
    std::lock_guard<std::mutex> lock(runFoldersMutex_);
    // operator[] inserts a null entry on first lookup, and a null entry left by a failed creation
    // is retried on the next call. The lock covers creation, so two threads never make two
    // subfolders for one shared folder.
    std::unique_ptr<RunFolder>& folder = runFolders_[sharedFolder];
    if (!folder && ensureDirectory(sharedFolder)) folder = RunFolder::create(sharedFolder);
    return folder ? folder->path() : sharedFolder;
}

int Settings::getInt(std::string_view section, std::string_view key, int def) const {
    return IniFile(iniPath_).readInt(section, key, def);
}

bool Settings::setString(std::string_view section, std::string_view key, std::string_view value) {
    return IniFile(iniPath_).write(section, key, value);
}

bool Settings::setInt(std::string_view section, std::string_view key, int value) {
    return setString(section, key, std::to_string(value));
}

bool Settings::setBool(std::string_view section, std::string_view key, bool value) {
    return setString(section, key, value ? "1" : "0");
}

bool Settings::setLogoFraction(std::string_view key, double value) {
    // Example: 0.123456 becomes 12345.6 and is stored as 12345; 1e6 overflows and is stored as
    // INT_MAX.
    return setInt("Logo", key, truncatedToInt(value * 100000.0));
}

bool Settings::setVideoSourceErrorType(std::string_view text) {
    return setString("VideoSource", "ErrorType", text);
}

std::string Settings::localeClass() const {
    return getString("App", "LocaleClass", "LocaleChinese");
}

bool Settings::ensureDirectory(std::string& path) {
    // "/a/b/" becomes "/a/b"; the root "/" keeps its only character.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    // The root (and any path this short) is never created, only checked.
    if (path.size() <= 3) return isDirectory(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);  // a file in the way is a failure

    // Parents are created first: for "/data/u/x" the recursion checks "/data/u", then "/data", and
    // stops at the first one that exists. A relative name longer than three characters with no
    // slash fails.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (!ensureDirectory(parent)) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && isDirectory(path);  // another thread or process made it first
}

}  // namespace rotalux
