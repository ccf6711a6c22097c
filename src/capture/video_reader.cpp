/*
 * Finds the video decoding module among candidate paths, loads it once for the whole process and
 * hands out readers it creates. openVideoReader first checks the file itself with stat, so a
 * missing, irregular or empty file is reported without loading the module. The remaining helpers
 * turn a retrieved frame into an RgbImage and write images as JPEG.
 */
#include "capture/video_reader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "codecs/picture_codecs.h"

namespace Vortiq {
namespace {

namespace fs = std::filesystem;

// The order is the executable's folder, then ../lib/rotalux beside it, then the build path when
// one is compiled in; read_symlink on /proc/self/exe works on Linux only, and when it fails only
// the build path is tried.
std::vector<std::string> moduleCandidates() {
    // A module named in the environment is the only one tried.
    if (const char* configured = std::getenv("ROTALUX_VIDEO_MODULE"); configured != nullptr && *configured != '\0')
        return {configured};
    std::vector<std::string> paths;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        paths.push_back((self.parent_path() / kVideoModuleName).string());
        paths.push_back((self.parent_path() / ".." / "lib" / "rotalux" / kVideoModuleName).string());
    }
#ifdef ROTALUX_VIDEO_MODULE_BUILD_PATH
    paths.emplace_back(ROTALUX_VIDEO_MODULE_BUILD_PATH);
#endif
    return paths;
}

struct LoadedModule {
    OpenVideoReaderFunction open = nullptr;
    std::string failure;
};

// Loaded once and kept for the life of the process: the decoder libraries start threads
// and register handlers that must not be unmapped under them.
const LoadedModule& videoModule() {
    static LoadedModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tried;
        for (const std::string& path : moduleCandidates()) {
            std::error_code ignored;
            if (!fs::is_regular_file(path, ignored)) {
                // Each failed candidate adds its reason to tried, separated by "; ", for the final
                // failure text.
                tried += std::string(tried.empty() ? "" : "; ") + path + " is missing";
                continue;
            }
            // RTLD_NOW resolves every symbol at load, so a missing dependency fails here;
            // RTLD_LOCAL keeps the module's symbols out of later lookups.
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* why = ::dlerror();
                tried += std::string(tried.empty() ? "" : "; ") + (why ? why : path);
                continue;
            }
            module.open = reinterpret_cast<OpenVideoReaderFunction>(::dlsym(handle, kOpenVideoReaderSymbol));
            // The first candidate that exports the entry point wins; later candidates are not
            // opened.
            if (module.open != nullptr) return;
            tried += std::string(tried.empty() ? "" : "; ") + path + " has no video reader";
        }
        // Reached only when no candidate worked; call_once keeps this outcome, so a failed load is
        // not retried in the same process.
        module.failure = "the video reader module " + std::string(kVideoModuleName) + " cannot be loaded" +
                         (tried.empty() ? std::string() : ": " + tried);
    });
    return module;
}

}  // namespace

std::unique_ptr<VideoReader> openVideoReader(const std::string& file, std::string* reason) {
    auto fail = [&](std::string text) {
        if (reason) *reason = std::move(text);
        return std::unique_ptr<VideoReader>();
    };
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return fail(std::string("cannot open the file: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    if (status.st_size == 0) return fail("the file is empty");
    const LoadedModule& module = videoModule();
    if (module.open == nullptr) return fail(module.failure);
    std::string why;
    std::unique_ptr<VideoReader> reader(module.open(file.c_str(), &why));
    // The module's own reason is preferred; the generic text is used only when it gave none.
    if (!reader) return fail(why.empty() ? "not a video the program can read" : why);
    return reader;
}

bool retrieveFrame(VideoReader& reader, rotalux::RgbImage& target) {
    rotalux::ImageSize size;
    if (!reader.retrieve(&size) || size.width < 1 || size.height < 1) return false;
    // target takes the frame's size, so it may be reallocated on every call.
    target.resize(size.width, size.height);
    return !target.empty() && reader.copyTo(target.pixels, target.stride, size.width, size.height);
}

bool readFrame(VideoReader& reader, rotalux::RgbImage& target) { return reader.grab() && retrieveFrame(reader, target); }

bool writeJpegPicture(const rotalux::RgbImage& image, const std::string& path) {
    // An empty image is rejected before anything is written; quality is fixed at 95.
    return !image.empty() && rotalux::codecs::saveJpeg(image, path, 95);
}

}  // namespace Vortiq
