// The files a browser asks the server for over real loopback sockets: which
// names reach what in either mode, and the reply a content switch cuts short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_test_support.h"
#include "tests/support/eventually.h"

namespace server {
namespace {

using plat::testing::ConnectTo;
using plat::testing::ReadUpTo;
using plat::testing::WriteAll;

// ServerTest supplies the content folder, the server and the loopback clients.
class FileRequests : public ServerTest {};

TEST_F(FileRequests, ServesAFileWithItsExactHeader) {
  // Stored in mixed case and found by a lowercase request.
  PutFile(content_ + "Lesson.HTML", "<p>lesson</p>");
  // Eight bytes with an embedded NUL: the body is sent as bytes, not cut at the NUL.
  PutFile(content_ + "pic.jpg", std::string("\xff\xd8\0\x01jpeg", 8));
  // The root path names index.html.
  EXPECT_EQ(Get("/"), FileReply("text/html", "<html>start</html>"));
  EXPECT_EQ(Get("/lesson.html"), FileReply("text/html", "<p>lesson</p>"));
  EXPECT_EQ(Get("/INDEX.HTML"), FileReply("text/html", "<html>start</html>"));
  EXPECT_EQ(Get("/pic.jpg"), FileReply("image/jpg", std::string("\xff\xd8\0\x01jpeg", 8)));
  // Only the first '/' is dropped; the rest is still taken below the content folder.
  EXPECT_EQ(Get("//index.html"), FileReply("text/html", "<html>start</html>"));
  // A leading backslash is dropped as a leading slash is.
  EXPECT_EQ(Get("\\index.html"), FileReply("text/html", "<html>start</html>"));
}

TEST_F(FileRequests, AnythingElseGetsTheErrorPage) {
  PutFile(content_ + "image.png", "png");
  PutFile(content_ + "movie.swf", "swf");
  EXPECT_EQ(Fetch("POST / HTTP/1.0\r\n\r\n"), kInvalidRequestPage);
  // The method is matched case-sensitively.
  EXPECT_EQ(Fetch("get / HTTP/1.0\r\n\r\n"), kInvalidRequestPage);
  // These types have no reply here and fall to the error page.
  EXPECT_EQ(Get("/image.png"), kInvalidRequestPage);
  EXPECT_EQ(Get("/movie.swf?x=1"), kInvalidRequestPage);
  EXPECT_EQ(Get("/?action=Login"), kInvalidRequestPage);
  EXPECT_EQ(Get("/missing.html"), kInvalidRequestPage);
  // A decoded path goes through the same road: nothing outside the content.
  EXPECT_EQ(Get("/%2E%2E/index.html"), kInvalidRequestPage);
  EXPECT_EQ(Get("/index%00.html"), kInvalidRequestPage);
  EXPECT_EQ(Fetch(std::string("GET /index.html\0 HTTP/1.0\r\n\r\n", 29)), kInvalidRequestPage);
}

TEST_F(FileRequests, RefusesRequestsAddressedToAnotherHost) {
  const std::string page = FileReply("text/html", "<html>start</html>");
  // A Host naming the loopback address with the server's port passes.
  EXPECT_EQ(Fetch("GET / HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(Port()) + "\r\n\r\n"), page);
  // Header name and host are matched without regard to case.
  EXPECT_EQ(Fetch("GET / HTTP/1.0\r\nhost: LocalHost\r\n\r\n"), page);
  EXPECT_EQ(Fetch("GET / HTTP/1.0\r\nHost: attacker.example:" + std::to_string(Port()) + "\r\n\r\n"),
            kInvalidRequestPage);
}

TEST_F(FileRequests, FolderModeNeverLeavesTheContentFolder) {
  PutFile(folder_.path() + "/outside.html", "secret");
  PutFile(content_ + "sub/inner.html", "inner");
  // A link inside the content folder pointing at a file outside it.
  std::filesystem::create_symlink(folder_.path() + "/outside.html", content_ + "link.html");
  EXPECT_EQ(Get("/sub/inner.html"), FileReply("text/html", "inner"));
  EXPECT_EQ(Get("/sub\\inner.html"), FileReply("text/html", "inner"));
  // Even "/sub/../inner.html", which stays inside, is refused, as are absolute paths and the link.
  for (const std::string& target : std::vector<std::string>{"/../outside.html", "/sub/../../outside.html", "/..\\outside.html",
                                   "/sub/../inner.html", "//" + folder_.path() + "/outside.html",
                                   "/" + folder_.path() + "/outside.html", "/link.html"})
    EXPECT_EQ(Get(target), kInvalidRequestPage) << target;
}

TEST_F(FileRequests, LearnerDataIsNeverServed) {
  PutFile(content_ + "all.users.csv", "bob;secret");
  PutFile(content_ + "Sessions/bob/page.html", "<p>bob</p>");
  PutFile(content_ + "admin.sysdata", "[admin]");
  for (const char* target : {"/all.users.csv", "/ALL.Users.CSV", "/sessions/bob/page.html", "/Sessions\\bob\\page.html",
                             "/admin.sysdata", "/?action=getfile&filename=all.users.csv"})
    EXPECT_EQ(Get(target), kInvalidRequestPage) << target;
}

TEST_F(FileRequests, PackedModeServesEntriesOnly) {
  const std::string package = folder_.path() + "/course.vrn";
  PutPackage(package, {{"index.html", "<html>packed</html>"}, {"Page.htm", "page"}, {"all.users.csv", "bob;pw"}});
  ASSERT_TRUE(server_.SetPath(package));
  ASSERT_TRUE(server_.Open());
  const std::string disk_folder = folder_.path() + "/cwd";
  PutFile(disk_folder + "/index.html", "<html>disk</html>");
  PutFile(disk_folder + "/disk-only.html", "disk only");
  PutFile(disk_folder + "/sub/page.htm", "disk page");
  // Files in the working folder must not be found by packed-mode requests.
  ScopedWorkingFolder cwd(disk_folder);

  EXPECT_EQ(Get("/"), FileReply("text/html", "<html>packed</html>"));
  EXPECT_EQ(Get("/PAGE.HTM"), FileReply("text/html", "page"));
  for (const std::string& target : std::vector<std::string>{"/disk-only.html", "/sub/page.htm", "/" + disk_folder + "/disk-only.html",
                                   "//" + content_ + "index.html", "/all.users.csv"})
    EXPECT_EQ(Get(target), kInvalidRequestPage) << target;
}

TEST_F(FileRequests, SwitchingContentWhileAReplyStreamsEndsThatReplyCleanly) {
  const std::string package = folder_.path() + "/next.vrn";
  PutPackage(package, {{"index.html", "<html>next</html>"}});
  // Larger than what the socket buffers take, so the reply is still being read from the file.
  constexpr size_t kBig = 48 << 20;
  PutFile(content_ + "big.html", std::string(kBig, 'b'));

  std::atomic<bool> started = false;
  std::atomic<bool> switched = false;
  std::string got;
  std::jthread client([&] {
    const int fd = ConnectTo(Port());
    WriteAll(fd, "GET /big.html HTTP/1.0\r\n\r\n");
    // Reads the first 64 KiB and signals, so the reply is known to be streaming before the switch.
    got = ReadUpTo(fd, 64 * 1024);
    started = true;
    EXPECT_TRUE(plat::testing::Eventually([&] { return switched.load(); }));
    got += ReadUpTo(fd);  // what was in flight, then the end
    ::close(fd);
  });
  // The loop serves until the client has its first bytes.
  ASSERT_TRUE(plat::testing::RunUntil(loop_, [&] { return started.load(); }));
  // The switch happens while the big reply is still open.
  const bool opened = server_.SetPath(package);
  switched = true;
  ASSERT_TRUE(opened);
  // The switch closes every open connection.
  EXPECT_EQ(server_.GetConnectionCount(), 0u);
  client.join();
  // The client got only part of the file before the connection ended.
  EXPECT_LT(got.size(), kBig);
  // The server is opened again to listen after the switch.
  ASSERT_TRUE(server_.Open());
  EXPECT_EQ(Get("/"), FileReply("text/html", "<html>next</html>"));
}

}  // namespace
}  // namespace server
