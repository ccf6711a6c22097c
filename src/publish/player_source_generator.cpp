/*
 * Builds the single-file Flash movie in one pass: build checks everything it can before writing,
 * takes an exclusive lock on the shared compile folder for the rest of the run, writes the
 * enlarged pictures, replaces the player tree with the shipped copy, fills in the two generated
 * sources, copies the music and draws the branch strip when there are any, writes the compile
 * command and runs it with /bin/sh. finishCompile then judges the compiler's run and moves the
 * hidden compiled file over the output only when the movie checks whole. All paths come from the
 * settings object the generator was made with.
 */
#include "publish/player_source_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "publish/flash_builder.h"
#include "publish/flash_process.h"
#include "publish/flash_text.h"
#include "publish/swf_strip.h"
#include "storage/file_utilities.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// Settings section read for the menu flags, navigate text and address, auto-rotate delay and
// enlargement; the serializer takes its picture size and quality from it too.
constexpr std::string_view kSection = "Flash";
// Folder name of the player tree, used both under the shipped Flash home and under the compile
// folder.
constexpr std::string_view kTree = "Vir3OZodudi";
// Package folder inside the tree that holds both generated .as sources.
constexpr std::string_view kSourceFolder = "src/com/pelmora/web3d";

// Returns false in every case so callers can write "return fail(...)"; the message is dropped when
// error is null.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// An empty path is false without asking the filesystem, and a filesystem error counts as "not a
// file".
bool isFile(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && fs::is_regular_file(path, ignored);
}

// Binary mode keeps the shipped text's line endings byte for byte. False when the file cannot be
// opened or the read goes bad.
bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

// The settings' "true" (any case) or "1"; anything else, empty included, is false. The
// value becomes code, so it is never copied through.
bool settingFlag(const rotalux::Settings& settings, std::string_view key) {
    const std::string value = settings.getString(kSection, key, "false");
    return value == "1" || (value.size() == 4 && startsWithIgnoringCase(value, "true"));
}

// A remote address uses the cached download from the settings, a local one is used as given;
// either way the result is empty unless that file exists, so the loader then gets no logo picture.
std::string logoPicture(const rotalux::Settings& settings, const LogoSettings& logo) {
    if (logo.address.empty()) return {};
    const std::string picture = isRemoteLogoAddress(logo.address) ? settings.logoCacheFile() : logo.address;
    return isFile(picture) ? picture : std::string();
}

// Falls back to the path as given when fs::absolute fails; otherwise, for example, "out/../a.swf"
// under /home/x becomes "/home/x/a.swf".
std::string absolute(const std::string& path) {
    std::error_code ignored;
    fs::path result = fs::absolute(path, ignored);
    return result.empty() ? path : result.lexically_normal().string();
}

// Holds an exclusive flock on the compile folder's directory descriptor; closing the descriptor in
// the destructor releases it, so the lock lasts as long as the object's scope. Copying is deleted
// so the descriptor is closed once.
class CompileFolderLock {
public:
    explicit CompileFolderLock(const std::string& folder) {
        // When the folder cannot be created fd_ stays -1 and held() reports false.
        if (!rotalux::Settings::ensureDirectory(folder)) return;
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // flock blocks until the other run lets go; an interrupted wait (EINTR) is retried, any
        // other error closes the descriptor, which also ends the loop.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~CompileFolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    CompileFolderLock(const CompileFolderLock&) = delete;
    CompileFolderLock& operator=(const CompileFolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Where the compiler writes: a hidden file beside the output, so the output is replaced only
// by a movie that was checked complete, and a failed compile leaves the old one untouched.
std::string compiledPath(const std::string& outputPath) {
    // For example, with "/out/a.swf" and process id 42 this gives
    // "/out/.a.swf.rotalux-partial-42-compile.swf"; the process id keeps two processes from
    // sharing one partial file.
    const fs::path path(outputPath);
    return (path.parent_path() /
            ("." + path.filename().string() + ".rotalux-partial-" + std::to_string(::getpid()) + "-compile.swf"))
        .string();
}

// The compiler's verdict, once it has ended: the output in place, or lines in the error
// file. Its exit status and the movie it wrote decide, not only an empty error file: a
// compiler stopped by a full disk may exit with an error and no message, or leave a movie
// whose header promises more than the file holds. False with the message when even the error
// file cannot take it (the disk is full), so the save fails through its result instead.
bool finishCompile(const std::string& outputPath, const std::string& compiled, const std::string& errorFile,
                   const std::string& shellErrorFile, const ProcessResult& run, std::string* failure) {
    // failure must point to a string. The compiler's own error lines come first: when there are
    // any, the partial movie is removed and true is returned, since those lines already are the
    // result the save reads.
    std::vector<std::string> lines;
    readTextLines(errorFile, lines);
    const bool hasErrors = std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return !line.empty(); });
    std::error_code ignored;
    if (hasErrors) {
        fs::remove(compiled, ignored);
        return true;
    }
    std::string message;
    // Checked in this order: a non-zero exit, then no file written, then a movie that
    // stripStripUnusedSwfBitmaps rejects as incomplete.
    if (run.exitStatus != 0) {
        message = "mxmlc failed (exit status " + std::to_string(run.exitStatus) + ")";
    } else if (!isFile(compiled)) {
        message = "mxmlc wrote no file " + outputPath + " (exit status 0)";
    } else {
        const SwfStripResult checked = stripUnusedSwfBitmaps(compiled);
        if (!checked.ok) {
            message = "mxmlc wrote no complete movie for " + outputPath + ": " + checked.error;
        } else {
            // rename replaces the old output in one step; ignored doubles as the rename's error
            // code here.
            fs::rename(compiled, outputPath, ignored);
            if (!ignored) return true;
            message = "cannot put the compiled movie in place of " + outputPath + ": " + ignored.message();
        }
    }
    fs::remove(compiled, ignored);
    // The shell's own error lines are appended to the message, each after ": ".
    std::vector<std::string> shellLines;
    readTextLines(shellErrorFile, shellLines);
    for (const std::string& line : shellLines)
        if (!line.empty()) message += ": " + line;
    *failure = message;
    // The message goes into the compile error file so the save's watch sees a result; when even
    // that write fails, false returns the message to build instead.
    return writeTextFile(message + "\n", errorFile);
}

}  // namespace

// Uses the program-wide settings instance.
PlayerSourceGenerator::PlayerSourceGenerator() : PlayerSourceGenerator(rotalux::Settings::instance()) {}

// The serializer reads the "Flash" section for picture width, height and JPEG quality.
PlayerSourceGenerator::PlayerSourceGenerator(rotalux::Settings& settings)
    : settings_(settings), serializer_(settings, kSection) {}

// The tree lives inside the compile folder, which is shared by every build.
std::string PlayerSourceGenerator::treeFolder() const { return rotalux::joinPath(settings_.flashCompileFolder(), kTree); }

std::string PlayerSourceGenerator::dataLoaderSourcePath() const {
    return rotalux::joinPath(rotalux::joinPath(treeFolder(), kSourceFolder), "StaticAnimationDataLoader.as");
}

std::string PlayerSourceGenerator::playerSourcePath() const {
    return rotalux::joinPath(rotalux::joinPath(treeFolder(), kSourceFolder), "Vir3OZodudi.as");
}

// The branch strip picture sits at the tree's top level, beside the source folder.
std::string PlayerSourceGenerator::branchStripPath() const {
    return rotalux::joinPath(treeFolder(), "subsequences_thumbnail.jpg");
}

std::string PlayerSourceGenerator::compilerPath() const {
    return rotalux::joinPath(settings_.programFolder(), "Flash/compiler/mxmlc/bin/mxmlc");
}

bool PlayerSourceGenerator::build(const std::string& requestedOutput, const SequenceList& sequences,
                                  const KeyFrameList& snapshots, std::string* error) {
    // The output path is made absolute first, so its parent folder and the compiled file beside it
    // are well defined.
    const std::string outputPath = absolute(requestedOutput);
    const std::vector<KeyFrame*> list = AnimationSerializer::collectExportFrames(sequences, snapshots);
    const std::vector<Sequence*> carried = flashSequences(sequences, list);
    const int32_t scale = rotalux::setting::enlargeScale(kSection).read(settings_);
    const int32_t width = serializer_.imageWidth, height = serializer_.imageHeight;

    // Everything that can be known to fail is checked before the first file is written.
    if (carried.empty() || carried.front()->parentKeyFrame != nullptr ||
        std::none_of(list.begin(), list.end(), [](const KeyFrame* k) { return !k->snapshot && k->sequence; }))
        return fail(error, "the animation has no root key frame to publish");
    if (width < 1 || height < 1 || scale < 1) return fail(error, "the Flash picture size or enlargement is not positive");
    const std::string shippedTree = rotalux::joinPath(settings_.flashHomeFolder(), kTree);
    const std::string shippedMain = rotalux::joinPath(rotalux::joinPath(shippedTree, kSourceFolder), "Vir3OZodudi.as");
    std::string shippedText, playerText;
    // The shipped main class is read and completed in memory now, so a missing or incomplete
    // shipped file fails before anything is written.
    if (!readWholeFile(shippedMain, shippedText)) return fail(error, "the player source " + shippedMain + " is missing");
    PlayerSettingsValues playerValues{settings_.localeClass(),
                                      settings_.getString("App", "HomeAddress"),
                                      settingFlag(settings_, "ShowMenu"),
                                      settingFlag(settings_, "ShowAboutButton"),
                                      settings_.getString(kSection, "NavigateText"),
                                      settings_.getString(kSection, "NavigateURL")};
    if (!playerMainSourceText(shippedText, playerValues, playerText, error)) return false;
    const LogoSettings logo = LogoSettings::read(settings_);
    // Music is carried only when its file exists; a missing music file is skipped rather than
    // failing the build.
    const bool music = isFile(logo.music);
    const std::string outputFolder = fs::path(outputPath).parent_path().string();
    if (!rotalux::Settings::ensureDirectory(outputFolder)) return fail(error, "cannot create the folder " + outputFolder);
    // The player tree and the compile command live in one compile folder for every run; two
    // builds at once (the desktop and a command line) take turns instead of mixing sources.
    const CompileFolderLock lock(settings_.flashCompileFolder());
    if (!lock.held()) return fail(error, "cannot lock the folder " + settings_.flashCompileFolder());

    // Pictures are written at the enlarged size: for example, 320 by 240 with scale 2 gives 640 by
    // 480.
    if (!AnimationSerializer::writePictures(list, "", scale * width, scale * height, serializer_.jpegQuality, error))
        return false;

    const std::string tree = treeFolder();
    // The old tree is deleted before the copy so no file of an earlier build is compiled again;
    // whether the copy worked is judged by the main source now being present.
    deleteFolder(tree);
    copyFolder(shippedTree, tree, false);
    if (!isFile(playerSourcePath())) return fail(error, "cannot copy the player sources to " + tree);

    StaticLoaderValues values{list, carried, width, height, scale, logoPicture(settings_, logo), logo, {}, {},
                              settings_.getInt(kSection, "AutoRotateDelay", 0)};
    if (music) {
        const std::string musicPath = swfMusicPath(outputPath);
        if (!copyFileReplacing(logo.music, musicPath)) return fail(error, "cannot copy the music to " + musicPath);
        values.musicFileName = fs::path(musicPath).filename().string();
    }
    // A strip is drawn only when a branch exists besides the root sequence and at least one branch
    // has a listed frame.
    if (const std::vector<KeyFrame*> strip = branchStripFrames(carried); carried.size() > 1 && !strip.empty()) {
        if (!FlashBuilder(settings_).writeBranchStrip(strip, branchStripPath(), error)) return false;
        values.branchStripPicture = branchStripPath();
    }
    // The generated sources are written over the shipped copies of the same files.
    if (!writeTextFile(playerText, playerSourcePath()) ||
        !writeTextFile(staticAnimationDataLoaderText(values), dataLoaderSourcePath()))
        return fail(error, "cannot write the player sources in " + tree);

    const std::string compiled = compiledPath(outputPath);
    std::error_code ignored;
    // A partial file left by an earlier run of the same process would otherwise be taken as this
    // compile's movie.
    fs::remove(compiled, ignored);
    if (!writeTextFile(flashCompileCommand(tree, compilerPath(), compiled), settings_.compileCommandFile()))
        return fail(error, "cannot write " + settings_.compileCommandFile());

    // The hook runs after every file is in place and before the compiler starts.
    if (beforeCompile_) beforeCompile_();
    const std::string shellErrors = rotalux::joinPath(settings_.flashCompileFolder(), "compile.sh.err");
    // The shell's own error stream goes to compile.sh.err in the compile folder, so finishCompile
    // can add its lines to a failure message.
    const ProcessResult run = runAndWait({"/bin/sh", settings_.compileCommandFile()}, shellErrors);
    if (!run.started) return fail(error, run.error);
    std::string failure;
    // True here also covers a compile that failed with lines in the compile error file; only a
    // failure to record the result is reported through error.
    if (!finishCompile(outputPath, compiled, settings_.compileErrorFile(), shellErrors, run, &failure))
        return fail(error, failure);
    return true;
}

}  // namespace Vortiq
