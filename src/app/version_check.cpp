/*
 * Builds the addresses on the maker's site and reads the published version over HTTP with libcurl.
 * publishedVersion() runs one easy handle: collectBody gathers the body into a Transfer capped at
 * kMostBytesRead bytes, and abortWhenCancelled polls the checker's cancel flag through the same
 * Transfer. Only a completed transfer with a 2xx status and a body not declared empty reaches
 * parseVersionFile, and answerForPublishedVersion compares its number with kVersionNumber.
 */
#include "app/version_check.h"

#include <curl/curl.h>

#include <memory>

#include "core/string_table.h"

namespace rotalux {

namespace {

// A valid body is four bytes, so anything longer than this bound is refused early.
constexpr size_t kMostBytesRead = 1023;
constexpr long kConnectTimeoutSeconds = 5;
constexpr long kTransferTimeoutSeconds = 10;

std::string downloadPrefix(std::string_view homeAddress) {
    // string-table entry 282 is the site's language folder.
    return std::string(homeAddress) + "/" + loadString(282) + "/download/rotalux/latest/m";
}

struct Transfer {
    std::string body;
    bool tooLong = false;
    const std::atomic<bool>* cancelled = nullptr;
};

// libcurl may call this several times per transfer. Returning fewer bytes than it was given makes
// curl_easy_perform fail with a write error.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer.body.size() + bytes > kMostBytesRead) {
        transfer.tooLong = true;
        return 0;  // ends the transfer: the answer is wrong already
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// libcurl calls this only because CURLOPT_NOPROGRESS is set to 0 below. A nonzero return aborts
// the transfer with a callback error.
int abortWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

std::string versionFileAddress(std::string_view homeAddress) { return downloadPrefix(homeAddress) + "/version.txt"; }

std::string updatePageAddress(std::string_view homeAddress) {
    return downloadPrefix(homeAddress) + "/rotaluxupdate.html";
}

std::string helpPageAddress(std::string_view homeAddress) { return std::string(homeAddress) + "/rotaluxhelp.html"; }

int parseVersionFile(std::string_view body) {
    // Example: "2380" gives 2380, while "2.38", "238" or "02380" give 0.
    if (body.size() != 4) return 0;
    int version = 0;
    for (char c : body) {
        if (c < '0' || c > '9') return 0;
        version = version * 10 + (c - '0');
    }
    return version;
}

UpdateCheckAnswer answerForPublishedVersion(int published) {
    // Example: with kVersionNumber 2380, a published 2381 opens the update page and 2380 or lower
    // counts as up to date.
    if (published == 0) return UpdateCheckAnswer::unavailable;
    return published > kVersionNumber ? UpdateCheckAnswer::openUpdatePage : UpdateCheckAnswer::upToDate;
}

int VersionChecker::publishedVersion() {
    if (homeAddress_.empty() || cancelled_.load()) return 0;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return 0;
    const std::string address = versionFileAddress(homeAddress_);
    Transfer transfer;
    transfer.cancelled = &cancelled_;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (curl_easy_perform(handle) != CURLE_OK || transfer.tooLong) return 0;

    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A length of -1 (unknown) still reaches the parser; only a body declared empty is refused
    // here.
    if (status < 200 || status > 299 || length == 0) return 0;
    return parseVersionFile(transfer.body);
}

}  // namespace rotalux
