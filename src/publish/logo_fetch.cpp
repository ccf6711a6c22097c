/*
 * Runs downloadToFile on a thread of its own and reports through done, unless the object's cancel
 * flag was set by then. The flag reaches the download through options.cancel so that a transfer
 * can stop early. The destructor sets the flag and joins, so the thread never outlives the object
 * it points into. It also builds the one-line message shown when a download fails.
 */
#include "publish/logo_fetch.h"

#include "core/string_table.h"

namespace Vortiq {

namespace {
constexpr int kLogoNotLoadedQuestion = 225;
}  // namespace

LogoFetch::LogoFetch(std::string url, std::string target, DownloadOptions options, Done done) {
    // The options are copied into the thread while pointing at this object's cancel_, which stays
    // valid until the destructor's join.
    options.cancel = &cancel_;
    thread_ = std::thread([this, url = std::move(url), target = std::move(target), options, done = std::move(done)] {
        const DownloadResult result = downloadToFile(url, target, options);
        // The flag is checked after the transfer, so a cancel given during the download suppresses
        // done.
        if (!cancel_) done(result);
        finished_ = true;
    });
}

LogoFetch::~LogoFetch() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string logoDownloadFailureText(const std::string& address, const DownloadResult& result) {
    // The first line of the "cannot load the logo" question names the address.
    std::string text = rotalux::loadString(kLogoNotLoadedQuestion, address);
    // Keeps only the first line of the question text, the part that names the address.
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    switch (result.error) {
        case DownloadError::timedOut: return text + " (下载超时)";
        case DownloadError::badStatus: return text + " (HTTP " + std::to_string(result.status) + ")";
        case DownloadError::tooLarge: return text + " (图片太大)";
        default: return text + (result.message.empty() ? std::string() : " (" + result.message + ")");
    }
}

}  // namespace Vortiq
