// The version check against a local web server, and what the manual check does with it.

#include <gtest/gtest.h>

#include "app/version_check.h"
#include "support/local_http_server.h"

namespace {

using rotalux::test::LocalHttpServer;

// Each address is a fixed path appended to the home address given.
TEST(VersionCheckTest, AddressesHangBelowTheHomeAddress) {
    EXPECT_EQ(rotalux::versionFileAddress("http://example.test"),
              "http://example.test/cn/download/rotalux/latest/m/version.txt");
    EXPECT_EQ(rotalux::updatePageAddress("http://example.test"),
              "http://example.test/cn/download/rotalux/latest/m/rotaluxupdate.html");
    EXPECT_EQ(rotalux::helpPageAddress("http://example.test"), "http://example.test/rotaluxhelp.html");
}

TEST(VersionCheckTest, PublishedVersionFromTheServersAnswer) {
    struct Case {
        int status;
        const char* body;
        int expected;
    };
    const std::string tooLong(2000, '9');
    // Only a 200 answer whose body is exactly four decimal digits yields a version, and a leading
    // zero is read ("0999" gives 999). Other lengths, spaces, letters, an empty body, a 2000-digit
    // body and any other status such as 404, 500 or 204 all give 0.
    const Case cases[] = {
        {200, "2381", 2381}, {200, "2380", 2380}, {200, "0999", 999},  {200, "abcd", 0},
        {200, "23810", 0},   {200, "238", 0},     {200, "", 0},         {404, "2381", 0},
        {500, "2381", 0},    {204, "", 0},        {200, "23 1", 0},     {200, tooLong.c_str(), 0},
    };
    for (const Case& c : cases) {
        // The body is cut to 10 characters so the 2000-digit case keeps the trace readable.
        SCOPED_TRACE(testing::Message() << c.status << " '" << std::string(c.body).substr(0, 10) << "'");
        LocalHttpServer server(c.status, c.body);
        ASSERT_NE(server.port(), 0);
        rotalux::VersionChecker checker(server.address());
        EXPECT_EQ(checker.publishedVersion(), c.expected);
        // Each check sends exactly one request, a GET of the version file below the server's
        // address.
        ASSERT_EQ(server.requestLines().size(), 1u);
        EXPECT_EQ(server.requestLines()[0], "GET /cn/download/rotalux/latest/m/version.txt HTTP/1.1");
    }
}

TEST(VersionCheckTest, NothingToAskGivesZero) {
    EXPECT_EQ(rotalux::VersionChecker("").publishedVersion(), 0);
    // The port of a server that has been destroyed is closed now, so asking it gives a refused
    // connection.
    int closedPort = 0;
    {
        LocalHttpServer server(200, "2381");
        closedPort = server.port();
    }
    EXPECT_EQ(rotalux::VersionChecker("http://127.0.0.1:" + std::to_string(closedPort)).publishedVersion(), 0);
    // An address that is not http, or no address at all, also gives 0.
    EXPECT_EQ(rotalux::VersionChecker("not a web address").publishedVersion(), 0);
    EXPECT_EQ(rotalux::VersionChecker("file:///etc").publishedVersion(), 0);

    LocalHttpServer server(200, "2381");
    rotalux::VersionChecker cancelled(server.address());
    // Cancelling before asking makes publishedVersion return 0 even though the server would answer
    // 2381.
    cancelled.cancel();
    EXPECT_EQ(cancelled.publishedVersion(), 0);
}

TEST(VersionCheckTest, OnlyANewerVersionOpensTheUpdatePage) {
    using rotalux::UpdateCheckAnswer;
    // 0 means no answer was had. Versions up to 2380 count as current, and 2381 or higher opens
    // the update page.
    EXPECT_EQ(rotalux::answerForPublishedVersion(0), UpdateCheckAnswer::unavailable);
    EXPECT_EQ(rotalux::answerForPublishedVersion(2379), UpdateCheckAnswer::upToDate);
    EXPECT_EQ(rotalux::answerForPublishedVersion(2380), UpdateCheckAnswer::upToDate);
    EXPECT_EQ(rotalux::answerForPublishedVersion(2381), UpdateCheckAnswer::openUpdatePage);
    EXPECT_EQ(rotalux::answerForPublishedVersion(9999), UpdateCheckAnswer::openUpdatePage);
}

}  // namespace
