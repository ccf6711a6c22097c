/*
 * Drives a three-step wizard for publishing to a web page and builds the HTML that embeds the
 * player. Step 1 checks the player's web address, saves it in settings and derives the player's
 * folder from it. Step 2 accepts only a data folder address inside that folder and keeps its
 * relative part. Step 3 shows the embed code, built from the settings and those two addresses by
 * embedValues() and flashEmbedCode(). In single-file mode the wizard starts at step 3, cannot go
 * back, and the movie address is a placeholder the user replaces.
 */
#include "publish/flash_wizard.h"

#include <cstdio>
#include <filesystem>

#include "core/settings.h"
#include "core/string_table.h"
#include "publish/flash_text.h"
#include "publish/html5_builder.h"

namespace Vortiq {

namespace {

// Settings section for every read and write here; the player address saved at step 1 is read back
// by the next wizard's constructor.
constexpr std::string_view kSection = "Flash";
constexpr std::string_view kPluginCabinet =
    "http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=9,0,0,0";
constexpr std::string_view kPluginPage = "http://www.macromedia.com/go/getflashplayer";
// Stands for the .swf's address, which only the user knows.
constexpr std::string_view kSingleFilePlaceholder = "http://xxxxxxxxxxxxxxxxxx.swf";

// Ids of the wizard's texts, handed to rotalux::loadString together with any values the text
// shows.
enum Text : int {
    kLocaleDefault = 200,
    kStep1 = 201,
    kStep1Prompt = 202,
    kPlayerAddressDefault = 203,
    kStep1Note = 204,
    kStep2 = 205,
    kStep2Prompt = 206,
    kStep2Note = 207,
    kNext = 208,
    kStep3 = 209,
    kStep3Note = 210,
    kFinish = 211,
    kMalformedAddress = 212,
    kOutsidePlayerFolder = 213,
    kCopied = 214,
    kCopyFailed = 215,
    kStep3SingleFile = 307,
};

// A typed web address as a query value: only what would end the value or the parameter
// list is encoded; the user's own %-escapes stay.
std::string addressQueryText(std::string_view address) {
    // Example: "shoe box&1" becomes "shoe%20box%261", while "a%20b" stays as typed because '%' is
    // not encoded; bytes of 0x80 and above pass through unchanged.
    std::string encoded;
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '&' || c == '#' || c == '+' || c == '"' || c == '\'' || c == '<' ||
            c == '>') {
            char code[4];
            // The buffer holds exactly three characters and the terminating NUL, which is all
            // "%XX" needs.
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(byte));
            encoded += code;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + htmlText(value) + "\"";
}

std::string param(std::string_view name, std::string_view value) {
    return "<param" + attribute("name", name) + attribute("value", value) + " />";
}

}  // namespace

// With the border, 480 becomes 490; without it the width is the picture's own.
int32_t flashEmbedWidth(const FlashEmbedValues& v) { return v.imageWidth + (v.showFrameBorder ? 10 : 0); }

// With the border, 360 becomes 414 (toolbar plus border); without it, 404 (toolbar only).
int32_t flashEmbedHeight(const FlashEmbedValues& v) { return v.imageHeight + (v.showFrameBorder ? 54 : 44); }

std::string flashEmbedMovieAddress(const FlashEmbedValues& v) {
    if (v.singleFile) return std::string(kSingleFilePlaceholder);
    std::string movie = v.playerAddress + "?target=" + addressQueryText(v.dataFolderAddress);
    if (!v.showFrameBorder) movie += "&showFrameBorder=false";
    movie += "&locale=" + urlQueryText(v.localeClass);
    movie += v.sm ? "&sm=true" : "&sm=false";
    if (v.autoRotateDelay != 0) movie += "&autoRotateDelay=" + std::to_string(v.autoRotateDelay);
    return movie;
}

std::string flashEmbedCode(const FlashEmbedValues& v) {
    // Both sizes carry a "px" unit, and the object and embed elements get the same values.
    const std::string width = std::to_string(flashEmbedWidth(v)) + "px";
    const std::string height = std::to_string(flashEmbedHeight(v)) + "px";
    const std::string movie = flashEmbedMovieAddress(v);
    CrLfText code;
    // The object element and the embed element nested inside it carry the same size, movie and
    // options, so either element shows the same player.
    code.line("<object" + attribute("width", width) + attribute("height", height) + attribute("align", "middle") +
              attribute("codebase", kPluginCabinet) + attribute("classid", "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000") +
              ">");
    code.line(param("allowScriptAccess", "always"));
    code.line(param("allowFullScreen", "true"));
    code.line(param("movie", movie));
    code.line(param("quality", "high"));
    code.line(param("wmode", "window"));
    code.line("<embed" + attribute("width", width) + attribute("height", height) + attribute("src", movie) +
              attribute("align", "middle") + attribute("pluginspage", kPluginPage) +
              attribute("type", "application/x-shockwave-flash") + attribute("allowfullscreen", "true") +
              attribute("allowscriptaccess", "always") + attribute("quality", "high") + attribute("wmode", "window") +
              "></embed>");
    std::string text = code.take();
    // The closing tag is appended after take(), outside the line builder.
    return text + "</object>";
}

bool isPlayerAddress(const std::string& entry) {
    std::string_view rest;
    if (startsWithIgnoringCase(entry, "http://"))
        rest = std::string_view(entry).substr(7);
    else if (startsWithIgnoringCase(entry, "https://"))
        rest = std::string_view(entry).substr(8);
    else
        return false;
    // A host, then a path: the player's folder address is what comes before the last slash.
    const size_t slash = rest.find('/');
    return slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size();
}

std::string playerFolderAddress(const std::string& playerAddress) {
    const size_t slash = playerAddress.find_last_of('/');
    return slash == std::string::npos ? std::string() : playerAddress.substr(0, slash);
}

std::string dataFolderAddressIn(const std::string& entry, const std::string& playerFolder) {
    if (playerFolder.empty() || entry.size() <= playerFolder.size() + 1 || entry.compare(0, playerFolder.size(), playerFolder) != 0 ||
        entry[playerFolder.size()] != '/')
        return {};
    std::string rest = entry.substr(playerFolder.size() + 1);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest;
}

FlashWizard::FlashWizard(rotalux::Settings& settings, std::string dataFolderPath, std::string singleFilePath)
    : settings_(settings), dataFolderPath_(std::move(dataFolderPath)), singleFilePath_(std::move(singleFilePath)) {
    while (dataFolderPath_.size() > 1 && dataFolderPath_.back() == '/') dataFolderPath_.pop_back();
    folderName_ = std::filesystem::path(dataFolderPath_).filename().string();
    // The saved player address, or the string table's default the first time.
    playerAddress_ = settings_.getString(kSection, "Vir3OZodudiURL", rotalux::loadString(kPlayerAddressDefault));
    playerFolder_ = playerFolderAddress(playerAddress_);
    // Single-file mode skips the two address steps.
    step_ = singleFileMode() ? 3 : 1;
}

FlashEmbedValues FlashWizard::embedValues() const {
    // Aggregate initialisation: these values must stay in the field order of FlashEmbedValues.
    // Settings are read on every call, so the code follows the current settings.
    return {settings_.getInt(kSection, "ImageWidth", 480),
            settings_.getInt(kSection, "ImageHeight", 360),
            settings_.getBool(kSection, "ShowFrameBorder", false),
            singleFileMode(),
            playerAddress_,
            dataFolderAddress_,
            settings_.localeClass(),
            settings_.getBool(kSection, "SM", true),
            settings_.getInt(kSection, "AutoRotateDelay", 0)};
}

FlashWizardView FlashWizard::view() const {
    FlashWizardView v;
    v.step = step_;
    switch (step_) {
        case 1:
            v.stepText = rotalux::loadString(kStep1, settings_.playerFile());
            v.prompt = rotalux::loadString(kStep1Prompt);
            v.note = rotalux::loadString(kStep1Note);
            v.entry = playerAddress_;
            v.nextText = rotalux::loadString(kNext);
            v.folderToShow = settings_.playerFile();
            break;
        case 2:
            v.stepText = rotalux::loadString(kStep2, dataFolderPath_, playerFolder_);
            v.prompt = rotalux::loadString(kStep2Prompt);
            v.note = rotalux::loadString(kStep2Note, playerFolder_, folderName_);
            // The suggested entry passes step 2's check as it stands and yields folderName_ as the
            // relative address.
            v.entry = playerFolder_ + "/" + folderName_;
            v.nextText = rotalux::loadString(kNext);
            v.showPrevious = true;
            v.folderToShow = dataFolderPath_;
            break;
        // Step 3, the only step besides 1 and 2 that the wizard reaches.
        default:
            v.stepText = rotalux::loadString(singleFileMode() ? kStep3SingleFile : kStep3);
            v.note = rotalux::loadString(kStep3Note);
            v.code = flashEmbedCode(embedValues());
            v.nextText = rotalux::loadString(kFinish);
            v.showPrevious = !singleFileMode();
            v.showCopyCode = true;
            v.showOpenFolder = singleFileMode();
            // In folder form singleFilePath_ is empty, and showOpenFolder is then false.
            v.folderToShow = singleFilePath_;
            break;
    }
    return v;
}

std::string FlashWizard::next(const std::string& entry) {
    if (step_ == 1) {
        // A non-empty return is a warning to show, and the step stays unchanged; an empty return
        // means the entry was accepted.
        if (!isPlayerAddress(entry)) return rotalux::loadString(kMalformedAddress, entry);
        playerAddress_ = entry;
        playerFolder_ = playerFolderAddress(entry);
        // The address is saved as soon as step 1 passes, even if the wizard is later left
        // unfinished.
        settings_.setString(kSection, "Vir3OZodudiURL", entry);
        step_ = 2;
    } else if (step_ == 2) {
        std::string address = dataFolderAddressIn(entry, playerFolder_);
        if (address.empty()) return rotalux::loadString(kOutsidePlayerFolder, playerFolder_);
        // Set only here, so in single-file mode it stays empty; the placeholder movie address does
        // not use it.
        dataFolderAddress_ = std::move(address);
        step_ = 3;
    } else {
        // Step 3 does not advance; later calls leave finished_ true.
        finished_ = true;
    }
    return {};
}

void FlashWizard::previous() {
    // Does nothing on step 1 and in single-file mode.
    if (step_ > 1 && !singleFileMode()) --step_;
}

std::string FlashWizard::copiedMessage() { return rotalux::loadString(kCopied); }

std::string FlashWizard::copyFailedMessage() { return rotalux::loadString(kCopyFailed); }

}  // namespace Vortiq
