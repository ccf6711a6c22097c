#pragma once
// Producing the pictures of an output: each source picture decoded once (reduced already
// while decoding when it is much larger than needed), resized to exact sizes and written
// as JPEG, with several pictures in flight at once.

#include <cstdint>
#include <string>
#include <vector>

namespace Vortiq {

struct PictureOutput {
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
    int32_t quality = 90;
};

// One source picture and every file made from it.
struct PictureJob {
    std::string source;
    std::vector<PictureOutput> outputs;
};

// Number of pictures written at once by default: the machines this runs on have two cores.
inline constexpr int kPictureWriterThreads = 2;

// Runs one job: reads the source (JPEG and PNG with the project's codecs, other formats
// through the image library), resizes it to each output's exact size ignoring the aspect
// ratio, and writes each output as JPEG, replacing an existing file. False with a message
// naming the file when a read or a write fails.
bool writePictureJob(const PictureJob& job, std::string* error = nullptr);

// Runs all jobs on up to `threads` worker threads. The first failure stops the handing
// out of further jobs and is reported (false and its message); jobs already running
// finish. Each output file is either written completely or left as it was.
bool writePictureJobs(const std::vector<PictureJob>& jobs, int threads = kPictureWriterThreads,
                      std::string* error = nullptr);

}  // namespace Vortiq
