#pragma once
// The one process-wide settings object: where the INI file, the program's shipped files
// and the user's data live, and typed reads and writes of INI keys. Nothing is cached:
// every read goes to the file, so a value written by one thread is seen by the next read.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/run_folder.h"

namespace rotalux {

class Settings {
public:
    // The one object, constructed on first call from the data root and program folder
    // that the environment names (see core/paths.h).
    static Settings& instance();
    // Ends the one object's life (the main window does this when it closes); the next
    // instance() builds a fresh one. Only for callers that know no other thread uses it.
    static void destroyInstance();

    // Runs the construction steps against explicit folders; creates the data folders and
    // seeds the user INI file from the shipped template. Never fails: anything that cannot
    // be done leaves the defaults in place.
    Settings(std::string dataRoot, std::string programFolder);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    bool getBool(std::string_view section, std::string_view key, bool def) const;
    // The leading decimal number of the value (optionally signed), 0 when the value starts
    // otherwise, def when the key is missing.
    int getInt(std::string_view section, std::string_view key, int def) const;

    // Writes return false when the file cannot be written; the old file is then intact.
    bool setString(std::string_view section, std::string_view key, std::string_view value);
    bool setInt(std::string_view section, std::string_view key, int value);
    bool setBool(std::string_view section, std::string_view key, bool value);
    // Logo/<key> = integer part of value * 100000.
    bool setLogoFraction(std::string_view key, double value);
    bool setVideoSourceErrorType(std::string_view text);
    std::string localeClass() const;

    // Creates a folder and its missing parents; true when it exists afterwards. A trailing
    // separator is dropped from the caller's string.
    static bool ensureDirectory(std::string& path);
    static bool ensureDirectory(const std::string& path) {
        std::string copy = path;
        return ensureDirectory(copy);
    }

    // 1 = frames from a live camera, 2 = an imported animation.
    int inputType() const { return inputType_; }
    void setInputType(int type) { inputType_ = type; }
    // With input type 2: 0 video file, 1 saved picture set, 2 any pictures.
    int importKind() const { return importKind_; }
    void setImportKind(int kind) { importKind_ = kind; }

    const std::string& testSpeed() const { return testSpeed_; }
    const std::string& dataRoot() const { return dataRoot_; }
    const std::string& programFolder() const { return programFolder_; }
    const std::string& imagesFolder() const { return imagesFolder_; }
    const std::string& html5HomeFolder() const { return html5HomeFolder_; }
    const std::string& flashHomeFolder() const { return flashHomeFolder_; }
    const std::string& flashCompileFolder() const { return flashCompileFolder_; }
    const std::string& compileCommandFile() const { return compileCommandFile_; }
    const std::string& compileErrorFile() const { return compileErrorFile_; }
    const std::string& flashOutputFolder() const { return flashOutputFolder_; }
    const std::string& previewTargetFolder() const { return previewTargetFolder_; }
    const std::string& html5OutputFolder() const { return html5OutputFolder_; }
    const std::string& gifOutputFolder() const { return gifOutputFolder_; }
    const std::string& picturesOutputFolder() const { return picturesOutputFolder_; }
    const std::string& playerFile() const { return playerFile_; }
    const std::string& flashPlayerProgram() const { return flashPlayerProgram_; }
    const std::string& flashHomePreviewFolder() const { return flashHomePreviewFolder_; }
    const std::string& compilePreviewFolder() const { return compilePreviewFolder_; }
    const std::string& previewPlayerFile() const { return previewPlayerFile_; }
    const std::string& previewPageFile() const { return previewPageFile_; }
    const std::string& logoCacheFile() const { return logoCacheFile_; }
    const std::string& editSourceFolder() const { return editSourceFolder_; }
    const std::string& editDestinationFolder() const { return editDestinationFolder_; }
    const std::string& videoPicturesFolder() const { return videoPicturesFolder_; }
    const std::string& iniPath() const { return iniPath_; }

    // This run's own subfolder of a shared working folder (the edit source and destination
    // folders, the video pictures folder), made on first use and removed when the settings
    // object ends; the shared folder itself when no subfolder can be made.
    std::string runFolder(const std::string& sharedFolder) const;
    const std::string& cameraUtilityProgram() const { return cameraUtilityProgram_; }

private:
    std::string testSpeed_;
    int inputType_ = 1;
    int importKind_ = 0;
    std::string dataRoot_;
    std::string programFolder_;
    std::string imagesFolder_;
    std::string html5HomeFolder_;
    std::string flashHomeFolder_;
    std::string flashCompileFolder_;
    std::string compileCommandFile_;
    std::string compileErrorFile_;
    std::string flashOutputFolder_;
    std::string previewTargetFolder_;
    std::string html5OutputFolder_;
    std::string gifOutputFolder_;
    std::string picturesOutputFolder_;
    std::string playerFile_;
    std::string flashPlayerProgram_;
    std::string flashHomePreviewFolder_;
    std::string compilePreviewFolder_;
    std::string previewPlayerFile_;
    std::string previewPageFile_;
    std::string logoCacheFile_;
    std::string editSourceFolder_;
    std::string editDestinationFolder_;
    std::string videoPicturesFolder_;
    std::string iniPath_;
    std::string cameraUtilityProgram_;
    mutable std::mutex runFoldersMutex_;
    mutable std::map<std::string, std::unique_ptr<RunFolder>> runFolders_;
};

}  // namespace rotalux
