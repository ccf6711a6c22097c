#pragma once
// A data root with a small root sequence whose key frames have picture files, and a logo
// picture, for the logo dialog's tests.

#include <string>
#include <vector>

#include "codecs/picture_codecs.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace Vortiq::test {

struct LogoFixture : rotalux::test::StorageFixture {
    static constexpr int32_t kWidth = 480;
    static constexpr int32_t kHeight = 360;
    std::vector<KeyFrame*> keyFrames;
    std::string logoPath;  // a 100 x 40 red PNG

    explicit LogoFixture(int frames = 3) {
        Sequence& sequence = animation.createRootSequence();
        for (int i = 0; i < frames; ++i) {
            rotalux::RgbImage picture = rotalux::test::makeImage(640, 480, {uint8_t(40 * i), 90, 160});
            rotalux::test::fillRect(picture, {100 + 40 * i, 120}, {200, 200}, {230, 230, 230});
            const std::string path = root.file("frame" + std::to_string(i) + ".png");
            rotalux::codecs::savePng(picture, path);
            keyFrames.push_back(&addKeyFrame(sequence, path));
        }
        logoPath = root.file("logo.png");
        rotalux::codecs::savePng(rotalux::test::makeImage(100, 40, {255, 0, 0}), logoPath);
    }
};

}  // namespace Vortiq::test
