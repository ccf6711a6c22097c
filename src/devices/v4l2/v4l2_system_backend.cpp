// The system's video nodes as a V4l2Backend.

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "devices/v4l2/v4l2_system_device.h"

namespace Vortiq {
namespace {

// The number of a "video<number>" node name, or -1 for any other name.
long nodeNumber(std::string_view name) {
    constexpr std::string_view prefix = "video";
    // A bare "video" with no digits after it is rejected here, before parsing.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return -1;
    long number = -1;
    auto digits = name.substr(prefix.size());
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Everything after the prefix must parse as the number. "video1a" fails here, and so does a
    // number too large for long.
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    return number;
}

// Holds no state: every call lists the folder again or opens the node anew.
class SystemV4l2Backend final : public V4l2Backend {
public:
    std::vector<std::string> nodePaths() override { return listVideoNodes(); }
    std::unique_ptr<V4l2Device> openNode(const std::string& path, std::string& error) override {
        return SystemV4l2Device::open(path, error);
    }
};

}  // namespace

std::vector<std::string> listVideoNodes(const std::string& folder) {
    std::vector<std::pair<long, std::string>> nodes;
    std::error_code error;
    // An error, such as a missing or unreadable folder, ends the loop and is never thrown.
    // Whatever was collected up to that point is returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        long number = nodeNumber(it->path().filename().string());
        if (number >= 0) nodes.emplace_back(number, it->path().string());
    }
    // Pairs sort by number first, so "video10" comes after "video2" rather than before it as text
    // order would put it.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (auto& node : nodes) paths.push_back(std::move(node.second));
    return paths;
}

std::shared_ptr<V4l2Backend> makeSystemV4l2Backend() { return std::make_shared<SystemV4l2Backend>(); }

}  // namespace Vortiq
