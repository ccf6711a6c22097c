#pragma once
// A file written under a temporary name beside its target and renamed over the target
// only when complete, so readers never see a half-written file and a failed write leaves
// the old file (or nothing) at the path.

#include <cstdio>
#include <string>

namespace rotalux::codecs::detail {

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Closes and removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    // Creates a fresh temporary file in the target's folder.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return stream_; }
    // Flushes, closes and renames the temporary file over the target.
    bool commit(std::string& error);

private:
    void discard();

    std::string path_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
};

}  // namespace rotalux::codecs::detail
