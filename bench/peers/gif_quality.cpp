// Helper of bench/peers/gif_compare.sh.
//   gif_quality frames DIR       writes 36 key frames of one demo turntable turn (1280 x 720,
//                                camera noise and light flicker) as DIR/0.jpg ... 35.jpg;
//                                clean-frames the same without noise and flicker
//   gif_quality measure GIF DIR  compares the GIF's frames with DIR/0.png ... (the reference
//                                frames) and prints the mean PSNR over frames and the share
//                                of still pixels (equal in consecutive reference frames)
//                                that also decode equal (100 % = no shimmer)

#include <Magick++.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/demo_turntable_source.h"
#include "core/clock.h"
#include "core/frame_image.h"

namespace {

using rotalux::RgbImage;
// Frames per turn, and so the number of key frames written.
constexpr int kFrames = 36;

// Takes the image by value and copies its pixels out as 8-bit RGB triples into a new image of the
// same size.
RgbImage toRgb(Magick::Image image) {
    RgbImage out(static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows()));
    image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::CharPixel, out.pixels);
    return out;
}

int frames(const std::string& folder, bool camera_noise) {
    rotalux::ManualClock clock;
    Vortiq::DemoTurntableParameters parameters;
    if (!camera_noise) {
        parameters.noiseAmplitude = 0;
        parameters.flickerAmplitude = 0;
    }
    Vortiq::DemoTurntableSource camera(parameters, clock);
    // Returns 1, the process exit status, if the source refuses the size; a failed save below does
    // the same.
    if (!camera.setFrameSize(1280, 720)) return 1;
    // Integer division spaces 36 capture times evenly over one turn; any remainder of the period
    // is dropped.
    const uint32_t step = camera.scene().turnPeriodMs() / kFrames;
    for (int i = 0; i < kFrames; ++i) {
        // Frame i is grabbed with the manual clock at turningFromMs plus i steps.
        clock.set(camera.turningFromMs() + static_cast<uint32_t>(i) * step);
        camera.grabFrame();
        if (!camera.savePicture(folder + "/" + std::to_string(i) + ".jpg")) return 1;
    }
    return 0;
}

int measure(const std::string& gif, const std::string& folder) {
    std::vector<Magick::Image> layers, decodedFrames;
    Magick::readImages(&layers, gif);
    // Coalescing turns each GIF layer, which may cover only a changed rectangle, into the full
    // frame as a viewer would show it.
    Magick::coalesceImages(&decodedFrames, layers.begin(), layers.end());
    double psnr = 0, still = 0, same = 0;
    RgbImage previous, previousReference;
    for (size_t f = 0; f < decodedFrames.size(); ++f) {
        const RgbImage decoded = toRgb(decodedFrames[f]);
        const RgbImage reference = toRgb(Magick::Image(folder + "/" + std::to_string(f) + ".png"));
        // Prints the frame index and returns 1 when a decoded frame and its reference differ in
        // size.
        if (decoded.size() != reference.size()) return std::fprintf(stderr, "frame %zu: other size\n", f), 1;
        double squared = 0;
        for (int32_t y = 0; y < decoded.height; ++y)
            for (int32_t x = 0; x < decoded.width; ++x) {
                const auto a = decoded.at(x, y), b = reference.at(x, y);
                squared += (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
                           (a.blue - b.blue) * (a.blue - b.blue);
                // Frame 0 has no predecessor, so still pixels are counted only from frame 1.
                if (f > 0 && b == previousReference.at(x, y)) {
                    ++still;
                    if (a == previous.at(x, y)) ++same;
                }
            }
        // The mean is taken over three channels of every pixel; for example, mse 6.5 gives 10 *
        // log10(65025 / 6.5) ≈ 40 dB. A perfect frame has mse 0, where the logarithm would be
        // infinite, so it scores 99.
        const double mse = squared / (3.0 * decoded.width * decoded.height);
        psnr += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        previous = decoded;
        previousReference = reference;
    }
    std::printf("frames %zu  psnr %.2f dB  still same %.1f %%\n", decodedFrames.size(),
                psnr / static_cast<double>(decodedFrames.size()), still > 0 ? 100 * same / still : 100.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(*argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc must match each mode exactly; anything else prints the usage line and returns 2.
    if (mode == "frames" && argc == 3) return frames(argv[2], true);
    if (mode == "clean-frames" && argc == 3) return frames(argv[2], false);
    if (mode == "measure" && argc == 4) return measure(argv[2], argv[3]);
    std::fprintf(stderr, "usage: gif_quality frames DIR | gif_quality measure GIF DIR\n");
    return 2;
}
