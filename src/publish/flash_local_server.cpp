/*
 * Serves the files of a root folder and of the browser player's folder over HTTP on the loopback
 * address, one connection at a time. listen creates a wake pipe and a listening socket and learns
 * the port. serve polls both until a connection arrives, the idle time passes or stop writes to
 * the pipe, and passes each accepted connection to answer. answer reads the request head, admits
 * only GET and HEAD, and maps the path through resolve, whose percent-decoding and fileInside keep
 * it inside the two folders. It then replies with the whole file and a type chosen by extension.
 */
#include "publish/flash_local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "publish/html5_builder.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// Limit on the bytes of a request head. A longer head is dropped without an answer.
constexpr size_t kMaxRequestBytes = 16 * 1024;
// Applies to each wait for more request bytes, not to the request as a whole.
constexpr int kRequestTimeoutMs = 5000;

// The extension is matched exactly and case-sensitively, so "a.JPG" is sent as
// application/octet-stream.
std::string_view contentType(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript"},            {".wasm", "application/wasm"},
        {".swf", "application/x-shockwave-flash"}, {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},               {".png", "image/png"},
        {".gif", "image/gif"},                 {".xml", "text/xml; charset=utf-8"},
        {".mp3", "audio/mpeg"},                {".json", "application/json"},
        {".css", "text/css"},                  {".map", "application/json"},
    };
    for (const auto& [known, type] : types)
        if (extension == known) return type;
    return "application/octet-stream";
}

// Gives -1 for a non-hex character so that the caller can refuse the escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; false for a malformed escape or an encoded NUL.
bool urlDecoded(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters: "%4" at the end fails, while "%41" gives 'A'.
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        // Refusing %00 keeps NUL out of the file path built from the result.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The file under folder for a relative path, or empty when the path leaves the folder
// (through "..", or a link that points outside).
std::string fileInside(const std::string& folder, const std::string& relative) {
    if (folder.empty()) return {};
    // lexically_normal removes inner ".." first, so "a/../b" becomes "b". Only a ".." that climbs
    // above the folder, as in "../x", remains and is refused.
    const fs::path rel = fs::path(relative).lexically_normal();
    for (const fs::path& part : rel)
        if (part == "..") return {};
    std::error_code error;
    // canonical resolves links in the folder itself, so the comparison below is made between real
    // paths.
    const fs::path base = fs::canonical(folder, error);
    if (error) return {};
    // weakly_canonical resolves links inside the folder as well and accepts a path that does not
    // exist. A missing file is then refused by is_regular_file.
    const fs::path file = fs::weakly_canonical(base / rel, error);
    if (error) return {};
    // Every component of the base must begin the file's path. A link that resolves outside the
    // folder fails here.
    const auto mismatch = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (mismatch.first != base.end()) return {};
    return fs::is_regular_file(file, error) ? file.string() : std::string();
}

bool sendAll(int connection, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has closed into a send error instead of a SIGPIPE signal.
        const ssize_t sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A zero-byte send counts as a failure, so the loop cannot spin without progress.
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Each error reply is a small plain-text body that repeats the status line, for example "404 Not
// Found\n".
void sendStatus(int connection, std::string_view status) {
    const std::string body = std::string(status) + "\n";
    sendAll(connection, "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// For HEAD, the header still gives the full body length, but no body is sent.
void sendContent(int connection, std::string_view type, const std::string& body, bool head) {
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
                               "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (sendAll(connection, header) && !head) sendAll(connection, body);
}

bool readRequestHead(int connection, std::string& head) {
    char buffer[2048];
    // Reads until the blank line that ends the head. Anything after it, such as a request body, is
    // ignored.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, kRequestTimeoutMs) <= 0) return false;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        head.append(buffer, static_cast<size_t>(got));
        // Checked after each append, so the head stays within about one buffer of the limit before
        // it is refused.
        if (head.size() > kMaxRequestBytes) return false;
    }
    return true;
}

// Closes the accepted connection when answer returns, whichever return it takes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string urlPathSegment(std::string_view text) {
    std::string encoded;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte < 0x80 test keeps letters that the locale counts as alphanumeric but that lie
        // outside ASCII from passing unencoded. "é" in UTF-8 becomes two escapes.
        if (std::isalnum(byte) && byte < 0x80) {
            encoded += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            char code[4];
            // code holds "%XX" plus the terminating NUL. For a space the result is "%20".
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(byte));
            encoded += code;
        }
    }
    return encoded;
}

std::string swfPlayPageText(const std::string& swfFileName) {
    // The name is first made a URL path segment relative to the page, then turned into JavaScript
    // string text for the url in the script below.
    const std::string address = javaScriptStringText(urlPathSegment(swfFileName));
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>" + htmlText(swfFileName) + "</title>\n"
           "<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #fff }"
           " #player { display: block; width: 100vw; height: 100vh }</style>\n"
           "<script>\n"
           "window.RufflePlayer = window.RufflePlayer || {};\n"
           "window.RufflePlayer.config = { publicPath: \"" + std::string(kBrowserPlayerUrlPrefix) +
           "\", polyfills: false, autoplay: \"on\", unmuteOverlay: \"hidden\", splashScreen: false,"
           " letterbox: \"off\", allowScriptAccess: true };\n"
           "</script>\n"
           "<script src=\"" + std::string(kBrowserPlayerUrlPrefix) + "ruffle.js\"></script>\n"
           "</head>\n<body>\n<script>\n"
           "const player = window.RufflePlayer.newest().createPlayer();\n"
           "player.id = \"player\";\n"
           "document.body.appendChild(player);\n"
           "player.load({ url: \"" + address + "\", allowScriptAccess: true });\n"
           "</script>\n</body>\n</html>\n";
}

LocalFlashServer::LocalFlashServer(std::string root, std::string browserPlayer, std::string playPage)
    : root_(std::move(root)), browserPlayer_(std::move(browserPlayer)), playPage_(std::move(playPage)) {}

LocalFlashServer::~LocalFlashServer() {
    for (int fd : {listener_, wakeRead_, wakeWrite_})
        if (fd >= 0) ::close(fd);
}

bool LocalFlashServer::listen(uint16_t port, std::string* error) {
    auto fail = [&](const char* step) {
        if (error) *error = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    int pipeEnds[2];
    // The pipe is stop()'s way of waking serve() from another thread. Non-blocking means stop()
    // never waits on a full pipe.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return fail("socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    if (::listen(listener_, 64) != 0) return fail("listen");
    socklen_t length = sizeof address;
    // With port 0 the system chooses the port, and this call reads it back into port_.
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail("getsockname");
    port_ = ntohs(address.sin_port);
    return true;
}

std::string LocalFlashServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LocalFlashServer::stop() {
    // Does nothing before listen() has created the pipe.
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    }
}

void LocalFlashServer::serve(std::chrono::milliseconds idle) {
    // Without a successful listen() there is nothing to poll.
    if (listener_ < 0) return;
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // idle is waited anew for each connection, so the server stops only after one whole idle
        // period with no connection.
        const int ready = ::poll(waits, 2, static_cast<int>(idle.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout, a poll error or a wake byte all end serve.
        if (ready <= 0 || (waits[1].revents & POLLIN)) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped, and the loop polls again.
        if (connection < 0) continue;
        Descriptor owned(connection);
        answer(connection);
    }
}

std::string LocalFlashServer::resolve(std::string_view urlPath) const {
    std::string path;
    // The path is decoded before the prefix is matched, so an encoded slash reaches the same
    // folders as a plain one.
    if (!urlDecoded(urlPath, path) || path.empty() || path.front() != '/') return {};
    if (path.starts_with(kBrowserPlayerUrlPrefix))
        return fileInside(browserPlayer_, path.substr(kBrowserPlayerUrlPrefix.size()));
    return fileInside(root_, path.substr(1));
}

void LocalFlashServer::answer(int connection) {
    std::string head;
    if (!readRequestHead(connection, head)) return;
    // Only the first line is parsed. Its first two words are the method and the target.
    std::istringstream requestLine(head.substr(0, head.find("\r\n")));
    std::string method, target;
    requestLine >> method >> target;
    const bool isHead = method == "HEAD";
    // An unparsable request line leaves the method empty and gets 405 too.
    if (method != "GET" && !isHead) return sendStatus(connection, "405 Method Not Allowed");
    // The query and fragment are cut off before the path is resolved.
    const std::string_view path = std::string_view(target).substr(0, target.find_first_of("?#"));
    if (path == "/" && !playPage_.empty()) return sendContent(connection, "text/html; charset=utf-8", playPage_, isHead);
    const std::string file = resolve(path);
    if (file.empty()) return sendStatus(connection, "404 Not Found");
    std::ifstream in(file, std::ios::binary);
    // The whole file is read into memory, because the reply states its full length.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) return sendStatus(connection, "404 Not Found");
    sendContent(connection, contentType(file), body, isHead);
}

}  // namespace Vortiq
