/*
 * Opens each node the backend lists and keeps the ones whose own capabilities include video
 * capture, in the backend's order. Each kept node is named by its card name, or by its path when
 * the card name is empty. A name that is already taken gets a copy number added. Each device is
 * closed again at the end of its loop pass, so only paths and names are returned.
 */
#include "devices/v4l2/v4l2_enumeration.h"

#include <linux/videodev2.h>

#include <algorithm>

namespace Vortiq {

std::vector<VideoCaptureNode> enumerateCaptureNodes(V4l2Backend& backend, size_t limit) {
    std::vector<VideoCaptureNode> nodes;
    for (const std::string& path : backend.nodePaths()) {
        // The limit is checked before opening, so a limit of 0 opens no node at all.
        if (nodes.size() >= limit) break;
        std::string error;
        std::unique_ptr<V4l2Device> device = backend.openNode(path, error);
        if (!device || !(device->capabilities().deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        std::string card = device->capabilities().card;
        if (card.empty()) card = path;
        std::string name = card;
        // Tries "card (2)", "card (3)" and so on until a name is unused; a third identical camera
        // ends up as "card (3)".
        for (int copy = 2; std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.name == name; });
             ++copy)
            name = card + " (" + std::to_string(copy) + ")";
        nodes.push_back({path, std::move(name)});
    }
    return nodes;
}

}  // namespace Vortiq
