#pragma once
// A fresh, empty data root for one test: a temporary folder that ROTALUX_DATA_ROOT names
// while the object lives. The process-wide Settings is ended on entry and on exit, so the
// next Settings::instance() is built against this folder and no test sees another's.

#include <string>
#include <string_view>

namespace rotalux::test {

class TempDataRoot {
public:
    TempDataRoot();
    // Ends Settings, restores the previous ROTALUX_DATA_ROOT and removes the folder, also
    // when a test made parts of it read-only.
    ~TempDataRoot();
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(std::string_view relative) const;

private:
    std::string path_;
    std::string previousValue_;
    bool hadPreviousValue_ = false;
};

// Writes text to a file, creating its missing parent folders; true on success.
bool writeTextFile(const std::string& path, std::string_view text);
// The whole file, or "" when it cannot be read.
std::string readTextFile(const std::string& path);

}  // namespace rotalux::test
