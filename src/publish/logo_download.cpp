/*
 * Downloads a web address into a local file through libcurl, which is loaded with dlopen on first
 * use rather than linked. curlLibrary resolves the easy-interface functions and initialises the
 * library once per process. downloadToFile takes those pointers, creates a handle and a
 * TemporaryFile beside the target, and sets the transfer options. During the transfer, writeBody
 * streams the body into the temporary file under a byte limit, and checkCancel polls the optional
 * cancel flag. Afterwards the outcome is classified in a fixed order, and only a clean 2xx result
 * renames the temporary file over the target; every other path lets TemporaryFile's destructor
 * delete it.
 */
#include "publish/logo_download.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace Vortiq {

namespace {

// The network library is loaded on the first download: with its TLS and name-lookup
// libraries it adds some 6 MB of mappings and relocations to every start of a program
// that mostly never downloads anything.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* handle) = nullptr;
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    void (*easyCleanup)(CURL* handle) = nullptr;
    // Checked by downloadToFile before any pointer is used. It stays false when the library or a
    // symbol is missing, or when global initialisation fails.
    bool ready = false;
};

template <typename F>
bool resolve(void* library, const char* name, F& function) {
    // dlsym yields a void pointer, which is cast to the function-pointer type F; a missing symbol
    // gives null and thus false.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// Loaded and initialised once for the process (curl_global_init is not thread-safe), and
// kept loaded.
const CurlLibrary& curlLibrary() {
    static CurlLibrary curl;
    static std::once_flag once;
    // call_once means a failed load is never retried in this process, and the dlopen handle is
    // never closed.
    std::call_once(once, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        // Pointers are filled into a local copy and assigned as a whole, so the shared instance
        // receives them only once every symbol has resolved.
        CurlLibrary loaded;
        if (!resolve(library, "curl_global_init", loaded.globalInit) ||
            !resolve(library, "curl_easy_init", loaded.easyInit) ||
            !resolve(library, "curl_easy_setopt", loaded.easySetopt) ||
            !resolve(library, "curl_easy_perform", loaded.easyPerform) ||
            !resolve(library, "curl_easy_getinfo", loaded.easyGetinfo) ||
            !resolve(library, "curl_easy_strerror", loaded.easyStrerror) ||
            !resolve(library, "curl_easy_cleanup", loaded.easyCleanup))
            return;
        loaded.ready = loaded.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        curl = loaded;
    });
    return curl;
}

struct CurlDeleter {
    // Only runs on handles from easyInit, which downloadToFile calls after checking ready, so
    // easyCleanup is set by then.
    void operator()(CURL* handle) const { curlLibrary().easyCleanup(handle); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// State shared between downloadToFile and writeBody through CURLOPT_WRITEDATA.
struct BodySink {
    std::FILE* file = nullptr;
    int64_t written = 0;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t bytes = size * count;
    // The limit is checked before writing, so the file never exceeds maxBytes. For example, with
    // maxBytes 100 and written 90, a 16-byte chunk is refused and none of it is written.
    if (sink->written + static_cast<int64_t>(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += static_cast<int64_t>(bytes);
    return bytes;
}

// Installed only when a cancel flag is given; the transfer counters are ignored.
int checkCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    return cancel->load() ? 1 : 0;  // non-zero aborts the transfer
}

// A temporary file beside the target, removed on every path that does not rename it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
        // mkstemp replaces the six X's in path_ in place and creates the file. An empty path_
        // means there is nothing to remove later.
        const int descriptor = mkstemp(path_.data());
        if (descriptor < 0) {
            path_.clear();
            return;
        }
        // When fdopen fails it leaves the descriptor open, hence the explicit close.
        file_.reset(fdopen(descriptor, "wb"));
        if (!file_) {
            close(descriptor);
            std::remove(path_.c_str());
            path_.clear();
        }
    }
    ~TemporaryFile() {
        // The file is closed before it is removed.
        file_.reset();
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* file() const { return file_.get(); }
    // Closes and renames over target; the temporary name is then gone either way.
    bool commit(const std::string& target) {
        // release hands the FILE to fclose so the destructor does not close it a second time. If
        // the rename fails, path_ is kept and the destructor deletes the temporary file.
        const bool closed = std::fclose(file_.release()) == 0;
        std::error_code ec;
        if (closed) std::filesystem::rename(path_, target, ec);
        if (!closed || ec) return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};

DownloadResult failure(DownloadError error, std::string message, long status = 0) {
    return DownloadResult{error, status, std::move(message)};
}

}  // namespace

DownloadResult downloadToFile(const std::string& url, const std::string& target, const DownloadOptions& options) {
    const CurlLibrary& api = curlLibrary();
    if (!api.ready) return failure(DownloadError::cannotConnect, "network library not available");
    std::unique_ptr<CURL, CurlDeleter> curl(api.easyInit());
    if (!curl) return failure(DownloadError::cannotConnect, "network library not available");
    TemporaryFile temporary(target);
    if (!temporary.file()) return failure(DownloadError::cannotWrite, "cannot create a file beside " + target);

    BodySink sink{temporary.file(), 0, options.maxBytes};
    // curl fills this only on failure; an empty text falls back to the generic code description.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    api.easySetopt(handle, CURLOPT_URL, url.c_str());
    api.easySetopt(handle, CURLOPT_ERRORBUFFER, errorText);
    api.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: safe off the main thread
    // Restricts both the first request and every redirect target.
    api.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    api.easySetopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    api.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    api.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    api.easySetopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    api.easySetopt(handle, CURLOPT_WRITEDATA, &sink);
    if (options.cancel != nullptr) {
        api.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
        api.easySetopt(handle, CURLOPT_XFERINFODATA, options.cancel);
        // Without clearing NOPROGRESS, curl never calls the progress callback, and cancel would
        // have no effect.
        api.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = api.easyPerform(handle);
    long status = 0;
    // The status is read even after a failure so every result carries it; it stays 0 when no
    // answer arrived.
    api.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // The sink flags are tested before the curl code: their aborts surface as a write error, which
    // would otherwise be reported as cannotConnect.
    if (sink.tooLarge) return failure(DownloadError::tooLarge, "the picture is larger than allowed", status);
    if (sink.writeFailed) return failure(DownloadError::cannotWrite, "cannot write beside " + target, status);
    if (code == CURLE_ABORTED_BY_CALLBACK) return failure(DownloadError::cancelled, "cancelled", status);
    if (code == CURLE_OPERATION_TIMEDOUT)
        return failure(DownloadError::timedOut, errorText[0] ? errorText : api.easyStrerror(code), status);
    if (code != CURLE_OK)
        return failure(DownloadError::cannotConnect, errorText[0] ? errorText : api.easyStrerror(code), status);
    // Reached only after a complete transfer. A 404 body, for example, is written to the temporary
    // file in full and then discarded.
    if (status < 200 || status > 299)
        return failure(DownloadError::badStatus, "HTTP status " + std::to_string(status), status);
    if (!temporary.commit(target)) return failure(DownloadError::cannotWrite, "cannot write " + target, status);
    return DownloadResult{DownloadError::none, status, {}};
}

}  // namespace Vortiq
