// Reading the request line and the Host, Origin, Sec-Fetch-Site and Referer headers.
#include "server/http/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace server {
namespace {

TEST(HttpRequest, TheTokenRunsFromGetToTheNextBlank) {
  // The token is what follows "GET" up to the next blank.
  EXPECT_EQ(ReadGetToken("GET /a.html HTTP/1.0\r\n\r\n"), "/a.html");
  EXPECT_EQ(ReadGetToken("GET    /a.html"), "/a.html");
  // Line ends end nothing: a request line without a version keeps them.
  EXPECT_EQ(ReadGetToken("GET /a.html\r\nHost: x\r\n\r\n"), "/a.html\r\nHost:");
  // No blank is needed after GET: the token starts right after it.
  EXPECT_EQ(ReadGetToken("GETX /a"), "X");
  EXPECT_EQ(ReadGetToken("GET"), "");
  // The method must be uppercase and start the request.
  EXPECT_EQ(ReadGetToken("get /a.html"), std::nullopt);
  EXPECT_EQ(ReadGetToken(" GET /a.html"), std::nullopt);

  // An empty or bare slash path names index.html.
  EXPECT_EQ(RequestedName("/"), "index.html");
  EXPECT_EQ(RequestedName(""), "index.html");
  // Only one leading slash or backslash is dropped.
  EXPECT_EQ(RequestedName("//x.html"), "/x.html");
  EXPECT_EQ(RequestedName("\\x.html"), "x.html");
  EXPECT_EQ(RequestedName("/?action=login"), "?action=login");
}

TEST(HttpRequest, OnlyLocalHostsPass) {
  EXPECT_FALSE(HasForeignHost("GET / HTTP/1.0\r\n\r\n"));
  EXPECT_FALSE(HasForeignHost("GET / HTTP/1.0\r\nHost: 127.0.0.1:1000\r\nAccept: */*\r\n\r\n"));
  // Header names match without regard to case, and the blank after the colon is optional.
  EXPECT_FALSE(HasForeignHost("GET / HTTP/1.0\r\nHOST:localhost\r\n\r\n"));
  // A Host past the blank line that ends the header is not read.
  EXPECT_FALSE(HasForeignHost("GET / HTTP/1.0\r\n\r\nHost: evil.example\r\n\r\n"));  // past the header
  EXPECT_TRUE(HasForeignHost("GET / HTTP/1.0\r\nHost: evil.example:1000\r\n\r\n"));
  // A loopback address is only local when it is the whole host.
  EXPECT_TRUE(HasForeignHost("GET / HTTP/1.0\r\nHost: 127.0.0.1.evil.example\r\n\r\n"));
  // The IPv6 loopback form does not pass.
  EXPECT_TRUE(HasForeignHost("GET / HTTP/1.0\r\nHost: [::1]:1000\r\n\r\n"));
  // One foreign Host among several is enough to refuse.
  EXPECT_TRUE(HasForeignHost("GET / HTTP/1.0\r\nHost: localhost\r\nHost: evil.example\r\n\r\n"));

  EXPECT_TRUE(IsRequestComplete("GET / HTTP/1.0\r\n\r\n"));
  // A bare LF followed by CRLF is not the CRLF CRLF that ends a header.
  EXPECT_FALSE(IsRequestComplete("GET / HTTP/1.0\r\n\n\r\n"));
}

// Requests a browser sends for a page of another site; other programs send
// none of these headers.
TEST(HttpRequest, CrossSiteRequestsAreToldByTheirHeaders) {
  const auto cross = [](const std::string& headers) {
    // Each case is a request from the loopback host on port 4321 with the given extra headers.
    return IsCrossSiteRequest("GET /?action=login HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n" + headers + "\r\n", 4321);
  };
  // No headers, matching origins in any case, same-origin or none fetch sites, and local referers
  // count as own.
  for (const char* own : {"", "Accept: */*\r\n", "Origin: http://127.0.0.1:4321\r\n", "origin:HTTP://LOCALHOST:4321\r\n",
                          "Sec-Fetch-Site: same-origin\r\n", "Sec-Fetch-Site: none\r\n",
                          "Origin: http://localhost:4321\r\nSec-Fetch-Site: same-site\r\n",
                          "Referer: http://127.0.0.1:4321/test.html?x=1\r\n", "Referer: http://localhost:4321\r\n",
                          // A header speaks for the browser: Referer only counts without one.
                          "Sec-Fetch-Site: same-origin\r\nReferer: http://evil.example/\r\n"})
    EXPECT_FALSE(cross(own)) << own;
  // A foreign, null or empty Origin, a wrong port or scheme, a longer host, any fetch site besides
  // same-origin and none, or a referer naming another site counts as cross-site.
  for (const char* foreign : {"Origin: http://evil.example\r\n", "Origin: null\r\n", "Origin: \r\n",
                              "Origin: http://127.0.0.1:4322\r\n", "Origin: https://127.0.0.1:4321\r\n",
                              "Origin: http://127.0.0.1:4321.evil.example\r\n",
                              "Origin: http://127.0.0.1:4321\r\nOrigin: http://evil.example\r\n",
                              "Sec-Fetch-Site: cross-site\r\n", "Sec-Fetch-Site: same-site\r\n",
                              "Sec-Fetch-Site: something-new\r\n",
                              "Origin: http://127.0.0.1:4321\r\nSec-Fetch-Site: cross-site\r\n",
                              "Referer: http://evil.example/?http://127.0.0.1:4321/\r\n",
                              "Referer: http://127.0.0.1:4321.evil.example/\r\n", "Referer: http://127.0.0.1/\r\n"})
    EXPECT_TRUE(cross(foreign)) << foreign;
  // Only the header counts, not what follows it.
  EXPECT_FALSE(IsCrossSiteRequest("GET / HTTP/1.0\r\n\r\nOrigin: http://evil.example\r\n\r\n", 4321));
}

}  // namespace
}  // namespace server
