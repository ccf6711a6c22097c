/*
 * Manages each key frame's working pictures on disk. beginEditing clears earlier temp results, and
 * workingPicturePath chooses between the temp result and the current picture. The commit functions
 * copy temp pictures over the edited paths through copyFileAtomically, which writes a ".part"
 * file, syncs it and renames it into place. commitTemporaryPictures stages every copy before
 * renaming any. commitPendingEdits first writes missing temp pictures in parallel, then commits
 * them and clears the pending state.
 */
#include "edit/edit_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "capture/key_frame.h"
#include "edit/parallel_each.h"

namespace Vortiq {

namespace fs = std::filesystem;

namespace {

// Deleter for unique_ptr, so every early return closes the stream.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemMessage(int code) { return std::strerror(code); }

// error must be non-null: every failure path writes to it.
bool copyFileAtomically(const std::string& from, const std::string& to, std::string* error) {
    File in(std::fopen(from.c_str(), "rb"));
    if (!in) {
        *error = "cannot read " + from + ": " + systemMessage(errno);
        return false;
    }
    // The copy is written beside the target and renamed only when complete, so the target holds
    // either the old file or the whole new one.
    const std::string partial = to + ".part";
    File out(std::fopen(partial.c_str(), "wb"));
    if (!out) {
        *error = "cannot write " + partial + ": " + systemMessage(errno);
        return false;
    }
    // 64 KiB per read, on the stack.
    char buffer[1 << 16];
    bool ok = true;
    int code = 0;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
        if (n > 0 && std::fwrite(buffer, 1, n, out.get()) != n) {
            ok = false;
            code = errno;
            break;
        }
        // A short read means end of file or an error; ferror tells which, and at end of file the
        // loop simply stops.
        if (n < sizeof buffer) {
            if (std::ferror(in.get())) {
                ok = false;
                code = errno;
            }
            break;
        }
    }
    // fsync puts the data on disk before the rename makes the new file visible under the target
    // name.
    if (ok && (std::fflush(out.get()) != 0 || ::fsync(fileno(out.get())) != 0)) {
        ok = false;
        code = errno;
    }
    // release() takes the stream out of the unique_ptr so fclose's result can be checked. A close
    // failure counts only when no earlier error was recorded, keeping the first cause.
    if (std::fclose(out.release()) != 0 && ok) {
        ok = false;
        code = errno;
    }
    std::error_code ignored;
    if (!ok) {
        // On any failure the partial file is removed; errors while removing it are ignored.
        fs::remove(partial, ignored);
        *error = "cannot write " + to + ": " + systemMessage(code);
        return false;
    }
    std::error_code renameCode;
    // std::filesystem::rename replaces an existing regular file at the target.
    fs::rename(partial, to, renameCode);
    if (renameCode) {
        fs::remove(partial, ignored);
        *error = "cannot replace " + to + ": " + renameCode.message();
        return false;
    }
    return true;
}

}  // namespace

bool pictureFileExists(const std::string& path) {
    std::error_code code;
    // An empty path is rejected before touching the filesystem. The error_code overload makes a
    // missing or inaccessible path read as false instead of throwing.
    return !path.empty() && fs::is_regular_file(path, code);
}

void beginEditing(std::span<KeyFrame* const> keyFrames, bool resetAdjustments) {
    for (KeyFrame* keyFrame : keyFrames) {
        std::error_code ignored;
        // Removing a temp file that does not exist is not an error here.
        fs::remove(keyFrame->editTempPath, ignored);
        if (resetAdjustments) {
            keyFrame->adjustments = {};
            keyFrame->editPending = false;
        }
    }
}

std::string workingPicturePath(const KeyFrame& keyFrame) {
    // A temp result of this opening takes precedence, so successive edits in one dialog build on
    // each other.
    if (pictureFileExists(keyFrame.editTempPath)) return keyFrame.editTempPath;
    return keyFrame.currentPicturePath();
}

bool commitTemporaryPicture(const KeyFrame& keyFrame, std::string* error) {
    std::string message;
    if (copyFileAtomically(keyFrame.editTempPath, keyFrame.editedPath, &message)) return true;
    // The key frame's file name is put in front of copyFileAtomically's message.
    if (error) *error = KeyFrame::fileName(keyFrame.number()) + ": " + message;
    return false;
}

CommitSummary commitTemporaryPictures(std::span<KeyFrame* const> keyFrames) {
    // Every copy is made first and renamed into place only when all succeeded, so a full
    // disk leaves every edited picture as it was instead of some key frames edited.
    CommitSummary summary;
    std::vector<KeyFrame*> staged;
    for (KeyFrame* keyFrame : keyFrames) {
        // Key frames without a temp picture are skipped, not counted as failed.
        if (!pictureFileExists(keyFrame->editTempPath)) continue;
        std::string error;
        // Staging goes to editedPath.part, which copyFileAtomically itself writes through
        // editedPath.part.part. A failed staging therefore leaves no half-written .part behind.
        if (copyFileAtomically(keyFrame->editTempPath, keyFrame->editedPath + ".part", &error)) {
            staged.push_back(keyFrame);
            continue;
        }
        summary.failed.push_back(keyFrame);
        if (!summary.error.empty()) summary.error += "\n";
        summary.error += KeyFrame::fileName(keyFrame->number()) + ": " + error;
    }
    std::error_code ignored;
    if (!summary.failed.empty()) {
        // If any staging failed, every staged copy is deleted and those key frames are listed as
        // failed too. committed stays 0, so no edited picture changes.
        for (KeyFrame* keyFrame : staged) fs::remove(keyFrame->editedPath + ".part", ignored);
        summary.failed.insert(summary.failed.end(), staged.begin(), staged.end());
        return summary;
    }
    // Renames can still fail one by one, and the rest continue, so this phase alone may leave some
    // key frames committed and others not.
    for (KeyFrame* keyFrame : staged) {
        std::error_code code;
        fs::rename(keyFrame->editedPath + ".part", keyFrame->editedPath, code);
        if (code) {
            fs::remove(keyFrame->editedPath + ".part", ignored);
            summary.failed.push_back(keyFrame);
            if (!summary.error.empty()) summary.error += "\n";
            summary.error += KeyFrame::fileName(keyFrame->number()) + ": cannot replace " + keyFrame->editedPath +
                             ": " + code.message();
            continue;
        }
        ++summary.committed;
    }
    return summary;
}

bool commitPendingEdits(std::span<KeyFrame* const> keyFrames, const TemporaryPictureWriter& writeTemporary,
                        std::string* error) {
    std::vector<KeyFrame*> pending;
    for (KeyFrame* keyFrame : keyFrames)
        if (keyFrame->editPending) pending.push_back(keyFrame);
    std::vector<std::string> failures(pending.size());
    // Each task writes only its own failures slot, so the tasks share no writable state. A temp
    // picture the dialog already wrote is kept as it is.
    parallelEach(pending.size(), [&](size_t i) {
        if (!pictureFileExists(pending[i]->editTempPath)) writeTemporary(*pending[i], &failures[i]);
    });
    // A write counts as failed by its non-empty message. The first one in key-frame order is
    // returned, and nothing is committed.
    for (const std::string& failure : failures) {
        if (failure.empty()) continue;
        if (error) *error = failure;
        return false;
    }
    const CommitSummary summary = commitTemporaryPictures(pending);
    if (!summary.ok()) {
        if (error) *error = summary.error;
        return false;
    }
    // Pending state is cleared only after every commit succeeded; on any failure the key frames
    // stay pending with their adjustments.
    for (KeyFrame* keyFrame : pending) {
        keyFrame->adjustments = {};
        keyFrame->editPending = false;
    }
    return true;
}

}  // namespace Vortiq
