#pragma once
// Finding the video capture devices among a backend's nodes.

#include <cstddef>
#include <string>
#include <vector>

#include "devices/v4l2/v4l2_device.h"

namespace Vortiq {

struct VideoCaptureNode {
    std::string path;
    std::string name;  // VIDIOC_QUERYCAP's card name, made unique among the list
};

// The nodes that capture single-plane video, in the backend's order, at most limit of them.
// Nodes of other kinds (the metadata node a UVC camera has beside its video node, output
// and codec nodes) and nodes that cannot be opened are left out. Two identical cameras get
// the names "Name" and "Name (2)" so a user can tell them apart.
std::vector<VideoCaptureNode> enumerateCaptureNodes(V4l2Backend& backend, size_t limit);

}  // namespace Vortiq
