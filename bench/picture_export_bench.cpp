// The picture pass of a save: 36 photographs of 1920 x 1080 written at 480 x 360 and
// 960 x 720, quality 90 (the small and big pictures of a Flash or HTML5 output).
// Baseline: the image library's read, zoom (exact size) and write, one picture at a time on
// one thread. Ours: DCT-reduced decoding, area resampling and the codecs' writer on two
// threads. After timing, the outputs are compared (PSNR against the baseline's pictures).
//
// Photographs: scripts/fetch-bench-photos.sh, or a folder named by ROTALUX_BENCH_PHOTOS.

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <magick/resource_.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/picture_codecs.h"
#include "storage/picture_writer.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int32_t width;
    int32_t height;
    const char* folder;
};
constexpr Size kSizes[] = {{480, 360, "small"}, {960, 720, "big"}};
constexpr int kQuality = 90;

struct BenchContext {
    std::vector<std::string> photos;
    std::string baselineFolder;
    std::string oursFolder;
    std::string sharedDecodeFolder;
};

std::string output(const std::string& root, const Size& size, size_t i) {
    return root + "/" + size.folder + "/" + std::to_string(i) + ".jpg";
}

// One picture the way the original writer did it. A warning (a malformed metadata packet
// in a camera photo) must not lose the picture, so it is caught apart from errors.
bool baselineWrite(const std::string& source, const std::string& target, const Size& size) {
    try {
        Magick::Image image;
        try {
            image.read(source);
        } catch (const Magick::Warning&) {
        }
        image.magick("JPEG");
        image.quality(kQuality);
        Magick::Geometry geometry(size.width, size.height);
        geometry.aspect(true);
        image.zoom(geometry);
        try {
            image.write(target);
        } catch (const Magick::Warning&) {
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "baseline: %s\n", e.what());
        return false;
    }
}

void BM_Baseline(benchmark::State& state, BenchContext* context) {
    for (auto _ : state) {
        for (const Size& size : kSizes)
            for (size_t i = 0; i < context->photos.size(); ++i)
                if (!baselineWrite(context->photos[i], output(context->baselineFolder, size, i), size))
                    state.SkipWithError("the baseline could not write a picture");
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        1000.0 * static_cast<double>(context->photos.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// As the builders call it: one pass per size.
void BM_Ours(benchmark::State& state, BenchContext* context) {
    std::vector<std::vector<Vortiq::PictureJob>> passes;
    for (const Size& size : kSizes) {
        std::vector<Vortiq::PictureJob> jobs;
        for (size_t i = 0; i < context->photos.size(); ++i)
            jobs.push_back({context->photos[i], {{output(context->oursFolder, size, i), size.width, size.height, kQuality}}});
        passes.push_back(std::move(jobs));
    }
    for (auto _ : state) {
        for (const auto& jobs : passes) {
            std::string error;
            if (!Vortiq::writePictureJobs(jobs, static_cast<int>(state.range(0)), &error)) state.SkipWithError(error.c_str());
        }
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        1000.0 * static_cast<double>(context->photos.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both sizes from one decode of each photograph.
void BM_OursSharedDecode(benchmark::State& state, BenchContext* context) {
    std::vector<Vortiq::PictureJob> jobs;
    for (size_t i = 0; i < context->photos.size(); ++i) {
        Vortiq::PictureJob job{context->photos[i], {}};
        for (const Size& size : kSizes)
            job.outputs.push_back({output(context->sharedDecodeFolder, size, i), size.width, size.height, kQuality});
        jobs.push_back(std::move(job));
    }
    for (auto _ : state) {
        std::string error;
        if (!Vortiq::writePictureJobs(jobs, static_cast<int>(state.range(0)), &error)) state.SkipWithError(error.c_str());
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        1000.0 * static_cast<double>(context->photos.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Mean squared error over every channel of every pixel of all pictures of one size.
void printPsnr(const BenchContext& context, const std::string& folder, const char* name) {
    for (const Size& size : kSizes) {
        double squared = 0, worstImage = 1e9;
        size_t values = 0;
        for (size_t i = 0; i < context.photos.size(); ++i) {
            rotalux::RgbImage a, b;
            if (!rotalux::codecs::loadPicture(output(context.baselineFolder, size, i), a).ok() ||
                !rotalux::codecs::loadPicture(output(folder, size, i), b).ok() || a.size() != b.size()) {
                std::printf("%s %dx%d: picture %zu missing or of another size\n", name, size.width, size.height, i);
                return;
            }
            double imageSquared = 0;
            for (int32_t y = 0; y < a.height; ++y) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(a.row(y));
                const uint8_t* q = reinterpret_cast<const uint8_t*>(b.row(y));
                for (int32_t x = 0; x < a.width * 3; ++x) imageSquared += (p[x] - q[x]) * (p[x] - q[x]);
            }
            size_t imageValues = static_cast<size_t>(a.width) * a.height * 3;
            worstImage = std::min(worstImage, 10 * std::log10(255.0 * 255.0 / std::max(imageSquared / imageValues, 1e-9)));
            squared += imageSquared;
            values += imageValues;
        }
        double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / values, 1e-9));
        std::printf("PSNR %s vs baseline at %dx%d: %.2f dB overall, %.2f dB worst picture\n", name, size.width,
                    size.height, psnr, worstImage);
    }
}

std::vector<std::string> findPhotos(const std::string& folder) {
    std::vector<std::string> photos;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        if (extension == ".jpg" || extension == ".JPG" || extension == ".jpeg") photos.push_back(it->path().string());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    // The baseline is the single-threaded writer; the library would otherwise spread one
    // resize over every core and compete with our two workers differently.
    MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);

    const char* configured = std::getenv("ROTALUX_BENCH_PHOTOS");
    std::string photoFolder = configured && *configured ? configured : ROTALUX_BENCH_PHOTOS_DIR;
    BenchContext context;
    context.photos = findPhotos(photoFolder);
    if (context.photos.empty()) {
        std::fprintf(stderr, "no photographs in %s; run scripts/fetch-bench-photos.sh first\n", photoFolder.c_str());
        return 1;
    }
    std::string work = (fs::temp_directory_path() / "rotalux-picture-export-XXXXXX").string();
    if (!mkdtemp(work.data())) return 1;
    context.baselineFolder = work + "/baseline";
    context.oursFolder = work + "/ours";
    context.sharedDecodeFolder = work + "/shared";
    for (const std::string& root : {context.baselineFolder, context.oursFolder, context.sharedDecodeFolder})
        for (const Size& size : kSizes) fs::create_directories(root + "/" + size.folder);
    std::printf("%zu photographs from %s\n", context.photos.size(), photoFolder.c_str());

    benchmark::RegisterBenchmark("PictureExport/Baseline", BM_Baseline, &context)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    for (int threads : {1, 2}) {
        benchmark::RegisterBenchmark("PictureExport/Ours", BM_Ours, &context)
            ->Arg(threads)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->UseRealTime();
        benchmark::RegisterBenchmark("PictureExport/OursSharedDecode", BM_OursSharedDecode, &context)
            ->Arg(threads)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printPsnr(context, context.oursFolder, "ours");
    printPsnr(context, context.sharedDecodeFolder, "ours (shared decode)");
    fs::remove_all(work);
    return 0;
}
