/*
 * Reads the keyboard lock indicators through the Xkb extension on the application's X11 display.
 * Without X11 support, or without an X11 display, it returns nothing.
 */
#include "app/lock_key_states.h"

#include <QGuiApplication>

#ifdef ROTALUX_HAVE_X11
#include <X11/XKBlib.h>
#endif

std::optional<LockKeyStates> readLockKeyStates() {
#ifdef ROTALUX_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    auto indicator = [display](const char* name) {
        Bool on = False;
        // Because only_if_exists is True, a name the server has no atom for gives None, and that
        // indicator reads as off.
        Atom atom = XInternAtom(display, name, True);
        if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
        return on == True;
    };
    return LockKeyStates{indicator("Caps Lock"), indicator("Num Lock"), indicator("Scroll Lock")};
#else
    return std::nullopt;
#endif
}
