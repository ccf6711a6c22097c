// The .swf player's web server: what it serves from the played file's folder and from the
// browser player's folder, what it refuses, and the rotalux-swfplayer program itself.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/paths.h"
#include "publish/flash_local_server.h"
#include "publish/flash_player_launch.h"
#include "support/temp_data_root.h"

// posix_spawn gets the parent's environment through environ, so the child sees ROTALUX_RUFFLE_DIR
// while it is set.
extern char** environ;

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

struct Response {
    // A status of 0 means the connection failed or no full response head arrived.
    int status = 0;
    std::string contentType;
    std::string body;
};

// Sends one request and reads until the server closes the connection, so it relies on one response
// per connection. The status comes from bytes 9 to 11 of "HTTP/1.1 200 OK", and Content-Type is
// matched with this exact spelling.
Response get(uint16_t port, const std::string& target) {
    Response response;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return response;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    [[maybe_unused]] ssize_t sent = ::send(fd, request.data(), request.size(), 0);
    std::string raw;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    const size_t headEnd = raw.find("\r\n\r\n");
    if (raw.size() < 12 || headEnd == std::string::npos) return response;
    response.status = std::stoi(raw.substr(9, 3));
    const std::string head = raw.substr(0, headEnd);
    if (size_t at = head.find("Content-Type: "); at != std::string::npos)
        response.contentType = head.substr(at + 14, head.find("\r\n", at) - at - 14);
    response.body = raw.substr(headEnd + 4);
    return response;
}

// site/ holds the played files; ruffle/ the browser player; secret.txt lies outside both.
struct ServedFolders {
    rotalux::test::TempDataRoot root;
    std::string site = root.file("site");
    std::string ruffle = root.file("ruffle");

    ServedFolders() {
        rotalux::test::writeTextFile(root.file("site/show.swf"), "FWS swf");
        rotalux::test::writeTextFile(root.file("site/20131207_2/small/0.jpg"), "jpeg");
        rotalux::test::writeTextFile(root.file("site/展示 1.html"), "<html></html>");
        rotalux::test::writeTextFile(root.file("ruffle/ruffle.js"), "// player");
        rotalux::test::writeTextFile(root.file("secret.txt"), "secret");
        // link.txt lies inside site/ but points at secret.txt outside it, so serving it would leak
        // a file from beyond the folder.
        fs::create_symlink(root.file("secret.txt"), root.file("site/link.txt"));
    }
};

TEST(SwfPlayerServerTest, ServesTheFolderAndTheBrowserPlayerAndNothingElse) {
    ServedFolders folders;
    LocalFlashServer server(folders.site, folders.ruffle, swfPlayPageText("show.swf"));
    ASSERT_TRUE(server.listen());
    // serve runs on its own thread for at most five minutes. stop() at the end lets join return.
    std::thread serving([&] { server.serve(std::chrono::minutes(5)); });

    const Response page = get(server.port(), "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("url: \"show.swf\""), std::string::npos);
    EXPECT_NE(page.body.find("src=\"/ruffle/ruffle.js\""), std::string::npos);
    struct Case {
        std::string target;
        int status;
        std::string_view type;
        std::string_view body;
    };
    // The cases cover a query string that must be ignored, a percent-encoded non-ASCII name, three
    // traversal forms (one with encoded dots), the symlink, a folder and an encoded NUL byte.
    const Case cases[] = {
        {"/show.swf", 200, "application/x-shockwave-flash", "FWS swf"},
        {"/20131207_2/small/0.jpg?x=1", 200, "image/jpeg", "jpeg"},
        {"/" + urlPathSegment("展示 1.html"), 200, "text/html; charset=utf-8", "<html></html>"},
        {"/ruffle/ruffle.js", 200, "text/javascript", "// player"},
        {"/../secret.txt", 404, "", ""},
        {"/%2e%2e/secret.txt", 404, "", ""},
        {"/ruffle/../../secret.txt", 404, "", ""},
        {"/link.txt", 404, "", ""},
        {"/missing.jpg", 404, "", ""},
        {"/20131207_2", 404, "", ""},
        {"/show.swf%00.txt", 404, "", ""},
    };
    for (const Case& c : cases) {
        const Response response = get(server.port(), c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        if (c.status != 200) continue;
        EXPECT_EQ(response.contentType, c.type) << c.target;
        EXPECT_EQ(response.body, c.body) << c.target;
    }
    server.stop();
    serving.join();
}

TEST(SwfPlayerServerTest, PlayPageNamesAHostileFileSafely) {
    const std::string page = swfPlayPageText("a\"b</script>.swf");
    EXPECT_EQ(page.find("</script>.swf"), std::string::npos);
    // The name is percent-encoded in the page, so its quote and </script> cannot close the string
    // or the script element.
    EXPECT_NE(page.find("url: \"a%22b%3C%2Fscript%3E.swf\""), std::string::npos);
}

// Starts the program with its output on a pipe; returns the first line (the address).
class PlayerProcess {
public:
    // The child's output goes to the pipe's write end and the child closes the read end. The
    // parent closes its write copy so reads see end-of-file once the child exits. If the pipe
    // fails, output_ stays -1 and firstLine returns "".
    PlayerProcess(const std::string& program, const std::string& file, const std::string& ruffle) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        setenv("ROTALUX_RUFFLE_DIR", ruffle.c_str(), 1);
        std::vector<std::string> arguments = {program, "--no-browser", "--idle-seconds", "60", file};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // ROTALUX_RUFFLE_DIR is set only around the spawn and removed right after, so it does not
        // leak into later tests.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        unsetenv("ROTALUX_RUFFLE_DIR");
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        output_ = ends[0];
    }
    ~PlayerProcess() {
        // SIGTERM, then waitpid reaps the child so no zombie outlives the test.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // Reads one byte at a time up to the first LF or end-of-file, so nothing past the address is
    // consumed.
    std::string firstLine() {
        std::string line;
        char c;
        while (output_ >= 0 && ::read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

uint16_t portOf(const std::string& address) {
    const size_t colon = address.rfind(':');
    return static_cast<uint16_t>(std::stoi(address.substr(colon + 1)));
}

TEST(SwfPlayerProgramTest, ServesASwfAndAPageOn127001) {
    const std::string program = swfPlayerProgram();
    // A bare name without '/' means no built program was found, so the test is skipped.
    if (program.find('/') == std::string::npos || access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "rotalux-swfplayer is not built";
    ServedFolders folders;
    {
        PlayerProcess player(program, folders.root.file("site/show.swf"), folders.ruffle);
        const std::string address = player.firstLine();
        ASSERT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
        EXPECT_NE(get(portOf(address), "/").body.find("url: \"show.swf\""), std::string::npos);
        EXPECT_EQ(get(portOf(address), "/show.swf").body, "FWS swf");
        EXPECT_EQ(get(portOf(address), "/ruffle/ruffle.js").body, "// player");
    }
    {
        PlayerProcess player(program, folders.root.file("site/展示 1.html"), folders.ruffle);
        const std::string address = player.firstLine();
        ASSERT_TRUE(address.ends_with("/" + urlPathSegment("展示 1.html"))) << address;
        EXPECT_EQ(get(portOf(address), address.substr(address.find('/', 7))).body, "<html></html>");
    }
}

}  // namespace
