#pragma once
// One sentence for a camera failure: which camera, which step, and why, for the command
// line, the log and the message boxes that add detail to the designed texts.

#include <cstdint>
#include <string>

namespace Vortiq {

// The reason for a result code of the camera layers (their own codes, libgphoto2's codes,
// and the error record's values).
std::string cameraReason(int32_t code);
// "<camera>: step <step> failed: <reason> (code <n>)"; the reason is left out for code 0.
std::string cameraFailureText(const std::string& camera, const std::string& step, int32_t code);

}  // namespace Vortiq
