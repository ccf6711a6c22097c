// The controls of a kernel V4L2 node: listing with menus, reading and writing values.

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "devices/v4l2/v4l2_system_device.h"

namespace Vortiq {
namespace {

// Maps the kernel types the dialog can show and returns false for all others. queryControl then
// hides those controls.
bool toControlType(uint32_t type, ControlType& out) {
    switch (type) {
        case V4L2_CTRL_TYPE_INTEGER: out = ControlType::integer; return true;
        case V4L2_CTRL_TYPE_BOOLEAN: out = ControlType::boolean; return true;
        case V4L2_CTRL_TYPE_MENU: out = ControlType::menu; return true;
        case V4L2_CTRL_TYPE_INTEGER_MENU: out = ControlType::integerMenu; return true;
        case V4L2_CTRL_TYPE_BUTTON: out = ControlType::button; return true;
        default: return false;  // 64-bit, string, compound and class headings are not shown
    }
}

// Kernel name fields are fixed arrays that need not end in NUL, so strnlen bounds the copy at N
// bytes. There are two overloads because the kernel structures use both char and uint8_t arrays.
template <size_t N>
std::string nameOf(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

template <size_t N>
std::string nameOf(const uint8_t (&text)[N]) {
    return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), N));
}

}  // namespace

// Queries the control after id (the next one, in the driver's order) into control; id
// becomes its id. Prefers the extended query and falls back for old drivers.
bool SystemV4l2Device::queryControl(uint32_t& id, CameraControl& control, bool& extended) {
    uint32_t type = 0;
    uint32_t flags = 0;
    if (extended) {
        v4l2_query_ext_ctrl query{};
        // The NEXT_CTRL flag asks for the first control whose id is above id. Starting from 0
        // gives the driver's first control.
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (fd_.ioctl(VIDIOC_QUERY_EXT_CTRL, &query) == 0) {
            id = query.id;
            type = query.type;
            flags = query.flags;
            control.name = nameOf(query.name);
            // The extended query's wider limits are cut to int32_t by a plain cast.
            control.minimum = static_cast<int32_t>(query.minimum);
            control.maximum = static_cast<int32_t>(query.maximum);
            control.step = static_cast<int32_t>(query.step);
            control.defaultValue = static_cast<int32_t>(query.default_value);
        } else if (errno == ENOTTY && id == 0) {
            extended = false;
        } else {
            return false;
        }
    }
    if (!extended) {
        v4l2_queryctrl query{};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (fd_.ioctl(VIDIOC_QUERYCTRL, &query) != 0) return false;
        id = query.id;
        type = query.type;
        flags = query.flags;
        control.name = nameOf(query.name);
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        control.step = query.step;
        control.defaultValue = query.default_value;
    }
    control.id = id;
    // A grabbed control, one locked while the device streams, is also reported as read-only.
    control.readOnly = (flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
    control.inactive = (flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    bool shown = !(flags & V4L2_CTRL_FLAG_DISABLED) && toControlType(type, control.type);
    // A hidden control still returns true with id advanced, so the walk goes on past it. Only the
    // id 0 tells controls() to leave it out.
    if (!shown) control.id = 0;
    return true;
}

void SystemV4l2Device::readMenu(CameraControl& control) {
    // Reads indexes from minimum to maximum. A negative minimum fails the index >= 0 test at once
    // and leaves the menu empty.
    for (int32_t index = control.minimum; index <= control.maximum && index >= 0; ++index) {
        v4l2_querymenu item{};
        item.id = control.id;
        item.index = static_cast<uint32_t>(index);
        // Drivers leave gaps in their menus; a missing entry is skipped.
        if (fd_.ioctl(VIDIOC_QUERYMENU, &item) != 0) continue;
        // An integer menu's entry is named by the decimal text of its value.
        std::string name = control.type == ControlType::menu ? nameOf(item.name) : std::to_string(item.value);
        control.menu.push_back({index, std::move(name)});
        if (index == INT32_MAX) break;
    }
}

std::vector<CameraControl> SystemV4l2Device::controls() {
    std::vector<CameraControl> found;
    bool extended = true;
    uint32_t id = 0;
    // The control is reset to {} for every pass, so a hidden control's name or menu entries never
    // carry into the next one.
    for (CameraControl control; queryControl(id, control, extended); control = {}) {
        if (control.id == 0) continue;
        if (control.type == ControlType::menu || control.type == ControlType::integerMenu) readMenu(control);
        // Buttons have no value to read. A failed read leaves value at 0 and sets lastError, but
        // the control is still listed.
        if (control.type != ControlType::button) getControl(control.id, control.value);
        found.push_back(std::move(control));
    }
    return found;
}

bool SystemV4l2Device::getControl(uint32_t id, int32_t& value) {
    v4l2_control control{};
    control.id = id;
    // On failure value is left unchanged and the reason goes to lastError.
    if (fd_.ioctl(VIDIOC_G_CTRL, &control) != 0) return fail("VIDIOC_G_CTRL", errno);
    value = control.value;
    return true;
}

bool SystemV4l2Device::setControl(uint32_t id, int32_t value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (fd_.ioctl(VIDIOC_S_CTRL, &control) != 0) return fail("VIDIOC_S_CTRL", errno);
    return true;
}

}  // namespace Vortiq
