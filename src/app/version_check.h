#pragma once
// The check for a newer published version on the maker's web site. The site's base address
// is the App/HomeAddress setting; empty means there is nothing to ask.

#include <atomic>
#include <string>
#include <string_view>

namespace rotalux {

// This system's version, as shown and as compared.
inline constexpr std::string_view kVersionText = "2.3.8.0";
inline constexpr int kVersionNumber = 2380;

// Addresses on the maker's site below the base address (no trailing slash expected).
std::string versionFileAddress(std::string_view homeAddress);
std::string updatePageAddress(std::string_view homeAddress);
std::string helpPageAddress(std::string_view homeAddress);

// The published version in a version file's body: exactly four decimal digits d1..d4 give
// 1000*d1 + 100*d2 + 10*d3 + d4; anything else gives 0.
int parseVersionFile(std::string_view body);

// What the manual check does with a published version.
enum class UpdateCheckAnswer { unavailable, openUpdatePage, upToDate };
UpdateCheckAnswer answerForPublishedVersion(int published);

class VersionChecker {
public:
    explicit VersionChecker(std::string homeAddress) : homeAddress_(std::move(homeAddress)) {}

    // Reads the version file and returns the published version; 0 when the address is
    // empty, the transfer fails, the status is not 2xx, the body is empty or is not exactly
    // four digits, or cancel() was called. Blocks for at most about ten seconds.
    int publishedVersion();
    // Makes a running publishedVersion() give up soon; safe from any thread.
    void cancel() { cancelled_.store(true); }

private:
    std::string homeAddress_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace rotalux
