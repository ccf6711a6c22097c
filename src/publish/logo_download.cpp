#include "publish/logo_download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace Vortiq {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// curl_global_init is not thread-safe; run it once for the process.
bool initialiseCurl() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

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

int checkCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    return cancel->load() ? 1 : 0;  // non-zero aborts the transfer
}

// A temporary file beside the target, removed on every path that does not rename it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
        const int descriptor = mkstemp(path_.data());
        if (descriptor < 0) {
            path_.clear();
            return;
        }
        file_.reset(fdopen(descriptor, "wb"));
        if (!file_) {
            close(descriptor);
            std::remove(path_.c_str());
            path_.clear();
        }
    }
    ~TemporaryFile() {
        file_.reset();
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* file() const { return file_.get(); }
    // Closes and renames over target; the temporary name is then gone either way.
    bool commit(const std::string& target) {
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
    if (!initialiseCurl()) return failure(DownloadError::cannotConnect, "network library not available");
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return failure(DownloadError::cannotConnect, "network library not available");
    TemporaryFile temporary(target);
    if (!temporary.file()) return failure(DownloadError::cannotWrite, "cannot create a file beside " + target);

    BodySink sink{temporary.file(), 0, options.maxBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: safe off the main thread
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (options.cancel != nullptr) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.cancel);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (sink.tooLarge) return failure(DownloadError::tooLarge, "the picture is larger than allowed", status);
    if (sink.writeFailed) return failure(DownloadError::cannotWrite, "cannot write beside " + target, status);
    if (code == CURLE_ABORTED_BY_CALLBACK) return failure(DownloadError::cancelled, "cancelled", status);
    if (code == CURLE_OPERATION_TIMEDOUT)
        return failure(DownloadError::timedOut, errorText[0] ? errorText : curl_easy_strerror(code), status);
    if (code != CURLE_OK)
        return failure(DownloadError::cannotConnect, errorText[0] ? errorText : curl_easy_strerror(code), status);
    if (status < 200 || status > 299)
        return failure(DownloadError::badStatus, "HTTP status " + std::to_string(status), status);
    if (!temporary.commit(target)) return failure(DownloadError::cannotWrite, "cannot write " + target, status);
    return DownloadResult{DownloadError::none, status, {}};
}

}  // namespace Vortiq
