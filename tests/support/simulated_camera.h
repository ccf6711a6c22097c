#pragma once
// A simulated camera for one test: its folder (set-up, lock, card listing) under the
// test's data root, libgphoto2 pointed at the project's driver, and Camera/Port naming it,
// so camera sources built from the settings find it as they would a camera on USB.

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"

namespace rotalux::test {

class SimulatedCamera {
public:
    // setUp: lines of camera.ini ("key=value\n").
    SimulatedCamera(const std::string& dataRoot, const std::string& setUp) : folder_(dataRoot + "/simulated-camera") {
        std::filesystem::create_directories(folder_);
        configure(setUp);
        ::setenv("CAMLIBS", ROTALUX_CAMLIBS_DIR, 1);
        Settings::instance().setString("Camera", "Port", port());
    }

    std::string port() const { return "disk:" + folder_; }
    const std::string& folder() const { return folder_; }
    void configure(const std::string& setUp) const { std::ofstream(folder_ + "/camera.ini", std::ios::trunc) << setUp; }
    // The camera answers nothing from now on, as one whose cable was pulled.
    void unplug() const { std::ofstream(folder_ + "/unplugged") << "\n"; }
    // The names of the photos on the card.
    std::vector<std::string> card() const {
        std::vector<std::string> names;
        std::ifstream in(folder_ + "/card.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) names.push_back(line);
        return names;
    }

    // Live-view pictures the camera sent while it was in the middle of sending a file in parts.
    int previewsDuringDownloads() const {
        int count = 0;
        std::ifstream(folder_ + "/previews_during_downloads.txt") >> count;
        return count;
    }

private:
    std::string folder_;
};

}  // namespace rotalux::test
