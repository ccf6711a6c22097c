#pragma once
// A run's own part of a shared working folder. The desktop application and any number of
// command-line runs may work under one data root at the same time; each keeps its key-frame
// pictures and video pictures in a subfolder of its own ("run-<process>-<n>"), so no run
// numbers its files into another's. A run holds a lock on its subfolder for its whole life;
// the subfolders whose lock is free belong to runs that ended without cleaning up (killed,
// crashed) and are removed by the next run that makes one.

#include <memory>
#include <string>

namespace rotalux {

class RunFolder {
public:
    // Creates the subfolder under parent (which must exist) after removing those of ended
    // runs; null when it cannot be created.
    static std::unique_ptr<RunFolder> create(const std::string& parent);
    // Removes the subfolder and everything in it.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& path() const { return path_; }

    // Removes the subfolders of ended runs under parent.
    static void removeAbandoned(const std::string& parent);

private:
    RunFolder(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    std::string path_;
    int lockFd_;
};

}  // namespace rotalux
