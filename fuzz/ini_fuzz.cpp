// Arbitrary bytes as an INI file: reading must never crash, and a write must change only
// what it names, so the written key reads back and every other key keeps its value.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ini_file.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Section and key names taken from the input itself, so the fuzzer reaches existing keys.
std::string_view nameFrom(std::string_view text, std::size_t seed) {
    if (text.empty()) return "Section";
    std::size_t start = seed % text.size();
    std::size_t length = 1 + (seed / 7) % 12;
    std::string_view name = text.substr(start, length);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;  // trimmed as the store trims names, so equal names compare equal here
}

// One scratch folder per run, removed when the process ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() : path((std::filesystem::temp_directory_path() / "rotalux-ini-fuzz-XXXXXX").string()) {
        if (::mkdtemp(path.data()) == nullptr) std::abort();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& scratchFile() {
    static const ScratchFolder folder;
    static const std::string path = folder.path + "/config.ini";
    return path;
}

void fuzzText(std::string_view text) {
    const std::string_view section = nameFrom(text, text.size() * 31 + 3);
    const std::string_view key = nameFrom(text, text.size() * 17 + 11);
    const std::string_view otherSection = "Other";
    const std::string_view otherKey = nameFrom(text, text.size() * 13 + 5);

    std::optional<std::string> before = rotalux::ini::findValue(text, otherSection, otherKey);
    std::optional<std::string> written = rotalux::ini::withValue(text, section, key, " fuzz value ");
    if (!written) return;
    check(rotalux::ini::findValue(*written, section, key) == std::string(" fuzz value "));
    check(rotalux::ini::findValue(*written, otherSection, otherKey) == before || sameName(section, otherSection));
    rotalux::ini::leadingInt(before.value_or(""));
}

void fuzzFile(std::string_view text) {
    const std::string& path = scratchFile();
    if (!rotalux::writeFileAtomically(path, text)) std::abort();
    rotalux::IniFile ini(path);
    ini.readInt("Turn", "Period", 120000);
    ini.readString("App", "LocaleClass", "LocaleChinese");
    if (ini.write("Turn", "Period", "5")) check(ini.readInt("Turn", "Period", 0) == 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzText(text);
    fuzzFile(text);
    return 0;
}
