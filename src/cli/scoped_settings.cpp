/*
 * Writes the given settings for the object's lifetime, then writes the values read before each
 * change back on destruction, in the same order.
 */
#include "cli/scoped_settings.h"

namespace rotalux::cli {

ScopedSettings::ScopedSettings(Settings& settings, const std::vector<SettingChange>& changes) : settings_(settings) {
    for (const SettingChange& change : changes) {
        earlier_.push_back({change.section, change.key, settings_.getString(change.section, change.key)});
        // A failed write only clears applied_; the remaining changes are still tried.
        if (change.value && !settings_.setString(change.section, change.key, *change.value)) applied_ = false;
    }
}

ScopedSettings::~ScopedSettings() {
    for (const SettingChange& change : earlier_) settings_.setString(change.section, change.key, *change.value);
}

}  // namespace rotalux::cli
