#pragma once
// The preview size of the editing dialogs: the picture scaled down (never up) to fit the
// height limit and, where the dialog has one, the width limit; both limits shrink on small
// screens so the dialog stays on the screen.

#include "core/frame_image.h"

namespace Vortiq {

struct PreviewLimits {
    int32_t maxWidth = 640;   // 0: no width limit
    int32_t maxHeight = 480;
    int32_t widthMargin = 270;   // screen width the dialog needs beside the preview
    int32_t heightMargin = 242;  // screen height the dialog needs above and below it
};

rotalux::ImageSize previewSize(rotalux::ImageSize picture, rotalux::ImageSize screen, const PreviewLimits& limits);

}  // namespace Vortiq
