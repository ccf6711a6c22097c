#pragma once
// Settings a command changes only for its own run: the values are written at construction
// and the earlier ones (including keys the engine writes meanwhile, such as a measured
// period) are written back at destruction, so a demonstration leaves the user's setup alone.

#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace rotalux::cli {

struct SettingChange {
    std::string section;
    std::string key;
    std::optional<std::string> value;  // nullopt: only restored afterwards
};

class ScopedSettings {
public:
    ScopedSettings(Settings& settings, const std::vector<SettingChange>& changes);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

    // False when one of the values could not be written.
    bool applied() const { return applied_; }

private:
    Settings& settings_;
    // An empty value reads as a missing key, so it restores a missing key faithfully.
    std::vector<SettingChange> earlier_;
    bool applied_ = true;
};

}  // namespace rotalux::cli
