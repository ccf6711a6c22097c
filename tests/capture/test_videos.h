#pragma once
// Small video files written by the tests themselves (Motion JPEG in AVI, which the
// FFmpeg-backed video writer always has), with frames that say which frame they are.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "core/frame_image.h"

namespace Vortiq::test {

inline constexpr int kVideoWidth = 64;
inline constexpr int kVideoHeight = 48;

// Writes frames 0 to count - 1 drawn by paint (a BGR matrix of the test size, black).
inline bool writeVideo(const std::string& path, int count, const std::function<void(int, cv::Mat&)>& paint,
                       double fps = 25) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(kVideoWidth, kVideoHeight));
    if (!writer.isOpened()) return false;
    cv::Mat frame(kVideoHeight, kVideoWidth, CV_8UC3);
    for (int k = 0; k < count; ++k) {
        frame.setTo(cv::Scalar::all(0));
        paint(k, frame);
        writer.write(frame);
    }
    return true;
}

// The frame number (below 336) in two grey blocks, k mod 16 in steps of 16 and k / 16 in
// steps of 12, readable again after lossy compression.
inline void paintFrameNumber(int k, cv::Mat& frame) {
    cv::rectangle(frame, cv::Rect(0, 0, 32, 48), cv::Scalar::all((k % 16) * 16 + 8), cv::FILLED);
    cv::rectangle(frame, cv::Rect(32, 0, 32, 48), cv::Scalar::all((k / 16) * 12 + 6), cv::FILLED);
}

inline int frameNumberOf(const rotalux::RgbImage& image) {
    auto grey = [&](int x) { return image.at(x, image.height / 2).green; };
    return grey(image.width / 4) / 16 + 16 * (grey(image.width * 3 / 4) / 12);
}

// A white bar that travels once across the picture every period frames: frame k looks most
// like frame 0 again at k = period, and less so the further from it.
inline std::function<void(int, cv::Mat&)> turningBar(int period) {
    return [period](int k, cv::Mat& frame) {
        double phase = static_cast<double>(k % period) / period;
        int x = static_cast<int>(std::lround(phase * kVideoWidth));
        cv::rectangle(frame, cv::Rect(x, 0, 12, kVideoHeight), cv::Scalar::all(255), cv::FILLED);
        cv::rectangle(frame, cv::Rect(x - kVideoWidth, 0, 12, kVideoHeight), cv::Scalar::all(255), cv::FILLED);
    };
}

}  // namespace Vortiq::test
