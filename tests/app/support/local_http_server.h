#pragma once
// A one-answer HTTP server on 127.0.0.1 for the version check tests: every request gets the
// same canned response; the request lines are kept.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rotalux::test {

class LocalHttpServer {
public:
    // Listens on a free port; port() is 0 when that failed.
    LocalHttpServer(int status, std::string body);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // First lines of the requests served so far ("GET /path HTTP/1.1").
    std::vector<std::string> requestLines() const;

private:
    void serve();
    void answer(int connection);

    int status_;
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

}  // namespace rotalux::test
