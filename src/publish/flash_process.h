#pragma once
// Starting the helper programs of the Flash outputs: the compile command file run by
// /bin/sh and waited for, and the .swf player started apart from this process.

#include <string>
#include <vector>

namespace Vortiq {

struct ProcessResult {
    bool started = false;
    int exitStatus = -1;  // the exit status, or 128 + the signal that ended it
    std::string error;    // why it could not be started
};

// Runs the program with its arguments (argv[0] included) and waits for it. Standard input
// is empty; standard output is dropped (the caller's own output may be a protocol);
// standard error goes to errorFile when given, else is dropped.
ProcessResult runAndWait(const std::vector<std::string>& argv, const std::string& errorFile = {});

// Starts the program detached: it is not waited for, outlives this process and leaves no
// zombie behind. Its standard streams go to /dev/null. False when it could not be started.
bool startDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace Vortiq
