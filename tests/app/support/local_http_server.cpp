#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rotalux::test {

LocalHttpServer::LocalHttpServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // On any failure listener_ becomes -1, port_ stays 0 and no thread starts, so the destructor
    // has nothing to join or close.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_.store(true);
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
    if (thread_.joinable()) thread_.join();
    // Closed only after the join, so serve never calls accept on a descriptor that has already
    // been released.
    if (listener_ >= 0) ::close(listener_);
}

std::vector<std::string> LocalHttpServer::requestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

void LocalHttpServer::serve() {
    while (!stopping_.load()) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        // Once the listener is shut down, accept fails and the thread ends, whether or not
        // stopping_ has been seen.
        if (connection < 0) return;
        answer(connection);
        ::close(connection);
    }
}

void LocalHttpServer::answer(int connection) {
    std::string request;
    char buffer[1024];
    // Only the headers are read; any body is ignored. If the peer closes or errors first, nothing
    // is recorded and no answer is sent.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
    }
    {
        std::lock_guard lock(mutex_);
        requestLines_.push_back(request.substr(0, request.find("\r\n")));
    }
    const std::string response = "HTTP/1.1 " + std::to_string(status_) + " Canned\r\nContent-Type: text/plain\r\n" +
                                 "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body_;
    size_t sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL stops a client that has already hung up from raising SIGPIPE in the test
        // process.
        const ssize_t put = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return;
        sent += static_cast<size_t>(put);
    }
}

}  // namespace rotalux::test
