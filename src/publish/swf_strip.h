#pragma once
// Shrinking a compiled single-file player. The ActionScript compiler stores every embedded
// picture twice and links only one copy to its class, which doubles the file; the other copy
// is referenced by nothing. stripUnusedSwfBitmaps removes the picture tags that no symbol
// links to and writes the file zlib-compressed, so a player of 36 pictures is about the size
// of its pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace Vortiq {

struct SwfStripResult {
    bool ok = false;            // the file was rewritten (or, on bytes, the output was filled)
    int removedPictures = 0;
    // True when the file holds tags that may refer to pictures by their id (shapes, sprites,
    // buttons, placements, or tags this reader does not know): nothing is removed then and
    // the file is only compressed, since a picture might still be in use.
    bool removalSkipped = false;
    int64_t bytesBefore = 0;
    int64_t bytesAfter = 0;
    std::string error;          // why the file was left untouched
};

// Works on the bytes of a whole .swf (uncompressed "FWS" or zlib "CWS"; LZMA "ZWS" is refused).
// On success `out` holds the compressed result; on failure `out` is empty.
SwfStripResult stripUnusedSwfBitmaps(const std::vector<uint8_t>& swf, std::vector<uint8_t>& out);

// Rewrites the file in place through a temporary file and a rename, so a failure at any point
// leaves the compiled file as it was.
SwfStripResult stripUnusedSwfBitmaps(const std::string& path);

}  // namespace Vortiq
