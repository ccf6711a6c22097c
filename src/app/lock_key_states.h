#pragma once
// Whether Caps Lock, Num Lock and Scroll Lock are on, for the status bar's indicators.

#include <optional>

struct LockKeyStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Empty where the windowing system does not tell (anything but X11).
std::optional<LockKeyStates> readLockKeyStates();
