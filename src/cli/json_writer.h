#pragma once
// One JSON object per line for scripts that follow a recording: fields are appended in
// order and strings are escaped, so any file name or message stays one valid line.

#include <cstdint>
#include <string>
#include <string_view>

namespace rotalux::cli {

// s as a JSON string literal, quotes included. Control characters, quotes and backslashes
// are escaped; bytes that are not valid UTF-8 become U+FFFD, so the line always parses.
std::string jsonString(std::string_view s);

class JsonObject {
public:
    JsonObject& add(std::string_view name, std::string_view value);
    JsonObject& add(std::string_view name, const char* value) { return add(name, std::string_view(value)); }
    JsonObject& add(std::string_view name, int64_t value);
    JsonObject& add(std::string_view name, int32_t value) { return add(name, static_cast<int64_t>(value)); }
    JsonObject& add(std::string_view name, uint64_t value);
    JsonObject& add(std::string_view name, bool value);
    // "{...}" without a line end.
    std::string text() const { return "{" + fields_ + "}"; }

private:
    void name(std::string_view name);
    std::string fields_;
};

}  // namespace rotalux::cli
