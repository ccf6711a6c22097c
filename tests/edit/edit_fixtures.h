/*
 * Makes a uniquely named temporary folder with src and dest subfolders, writes test pictures into
 * src as PNG, and wraps each picture in a KeyFrame whose folders point at src and dest. EditFolder
 * owns the key frames, and list() hands out raw pointers to them in insertion order, so those
 * pointers live only as long as the folder. The destructor removes the whole tree. readBack and
 * positionPicture help tests compare what the edits wrote.
 */
#pragma once
// Key frames over pictures in a temporary folder, for the editing tests.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "core/frame_image.h"

namespace Vortiq::test {

class EditFolder {
public:
    EditFolder() {
        // The process id and a per-process counter keep roots apart across concurrent test
        // processes and across several folders in one test, e.g. rotalux_edit_<pid>_0, then _1.
        root_ = std::filesystem::temp_directory_path() /
                ("rotalux_edit_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(root_ / "src");
        std::filesystem::create_directories(root_ / "dest");
        folders_ = {(root_ / "src").string(), (root_ / "dest").string()};
    }
    ~EditFolder() {
        std::error_code ignored;
        // The owner gets full rights back on dest first, so remove_all can empty it even if its
        // permissions were narrowed; the error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(root_ / "dest", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    const KeyFrameFolders& folders() const { return folders_; }
    std::string path(const std::string& name) const { return (root_ / name).string(); }

    // A key frame over a picture written as PNG (lossless, so pixels can be compared).
    KeyFrame& add(const rotalux::RgbImage& picture) {
        // The next number is the count so far, so key frames are numbered 0, 1, 2 and their files
        // are shot0.png, shot1.png and so on.
        const int32_t number = static_cast<int32_t>(keyFrames_.size());
        const std::string file = (root_ / "src" / ("shot" + std::to_string(number) + ".png")).string();
        // EXPECT rather than ASSERT: a failed save is reported, but the key frame is still added.
        EXPECT_TRUE(rotalux::codecs::savePng(picture, file));
        keyFrames_.push_back(std::make_unique<KeyFrame>(file, nullptr, number, folders_));
        // pointers_ stays index-parallel to keyFrames_.
        pointers_.push_back(keyFrames_.back().get());
        return *keyFrames_.back();
    }
    // Returns a copy, so callers can reorder their list without changing the folder's.
    std::vector<KeyFrame*> list() const { return pointers_; }

private:
    // A function-local static, shared by all folders in the process and increased once per
    // constructed folder.
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path root_;
    KeyFrameFolders folders_;
    std::vector<std::unique_ptr<KeyFrame>> keyFrames_;
    std::vector<KeyFrame*> pointers_;
};

inline rotalux::RgbImage readBack(const std::string& path) {
    rotalux::RgbImage image;
    // On failure the expectation names the path, and an empty image is returned.
    EXPECT_TRUE(rotalux::codecs::loadPicture(path, image)) << path;
    return image;
}

// A picture whose pixel (x, y) encodes its position, to follow pixels through maps.
inline rotalux::RgbImage positionPicture(int32_t width, int32_t height) {
    rotalux::RgbImage image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.row(y)[x] = {uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y)};
    return image;
}

}  // namespace Vortiq::test
