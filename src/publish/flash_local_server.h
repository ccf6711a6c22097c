#pragma once
// The small web server of the .swf player: serves one folder (a .swf or a page and the
// files beside it) and the browser player of .swf files on 127.0.0.1 only, because that
// player loads its WebAssembly over http and not from file addresses. Only GET and HEAD;
// nothing outside the two folders is ever served.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vortiq {

// The URL path prefix under which the browser player's files are served.
inline constexpr std::string_view kBrowserPlayerUrlPrefix = "/ruffle/";

// The page that plays one .swf of the served folder in the whole browser window.
std::string swfPlayPageText(const std::string& swfFileName);

// Every byte outside the unreserved set percent-encoded, for one URL path segment.
std::string urlPathSegment(std::string_view text);

class LocalFlashServer {
public:
    // root is served at "/", browserPlayer at kBrowserPlayerUrlPrefix. With a play page
    // text, "/" answers with it.
    LocalFlashServer(std::string root, std::string browserPlayer, std::string playPage = {});
    ~LocalFlashServer();
    LocalFlashServer(const LocalFlashServer&) = delete;
    LocalFlashServer& operator=(const LocalFlashServer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port). False with a message on failure.
    bool listen(uint16_t port = 0, std::string* error = nullptr);
    uint16_t port() const { return port_; }
    std::string origin() const;

    // Answers requests one by one until idle passes without a request, or until stop().
    void serve(std::chrono::milliseconds idle);
    // Ends serve() from another thread.
    void stop();

    // The file a request path maps to, or empty when it maps to nothing that may be served.
    std::string resolve(std::string_view urlPath) const;

private:
    void answer(int connection);

    std::string root_;
    std::string browserPlayer_;
    std::string playPage_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    uint16_t port_ = 0;
};

}  // namespace Vortiq
