// The transports: the per-user directory refused unless private and the
// user's own, the clipboard's format and replacement rules on both,
// presence of living programs only, and links not followed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "kyrelplatform/link_transport.h"
#include "maxlink_fixture.h"

namespace maxlinktest {
namespace {

using kyrelplatform::LinkTransport;

// One row per way the directory can be unacceptable; make prepares the path and reason is the text
// expected within the transport's error.
struct UnsafeDirectory {
  const char* name;
  // Makes the directory (or what stands at its path) for the test.
  void (*make)(const std::string& path, const std::string& scratch);
  // The owner the transport expects, relative to this user.
  uid_t ownerOffset;
  const char* reason;
};

void privateDir(const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); }
void openDir(const std::string& path, const std::string&) {
  mkdir(path.c_str(), 0700);
  // mkdir's mode is filtered by the umask, so a umask of 077 would leave 0700 here; chmod sets the
  // group bits regardless.
  chmod(path.c_str(), 0750);
}
// The target is itself a private directory of this user, so a check that followed the link would
// accept it; just the link can cause the refusal.
void linkToPrivateDir(const std::string& path, const std::string& scratch) {
  mkdir(scratch.c_str(), 0700);
  if (symlink(scratch.c_str(), path.c_str()) != 0) ADD_FAILURE() << "symlink";
}
void plainFile(const std::string& path, const std::string&) { std::ofstream(path) << "x"; }

const UnsafeDirectory kUnsafeDirectories[] = {
    {"OwnedByAnotherUser", privateDir, 1, "owned by another user"},
    {"OpenToTheGroup", openDir, 0, "open to other users"},
    {"ASymbolicLink", linkToPrivateDir, 0, "symbolic link"},
    {"AFile", plainFile, 0, "not a directory"},
};

class LinkUnsafeDirectory : public ::testing::TestWithParam<UnsafeDirectory> {};

TEST_P(LinkUnsafeDirectory, IsRefused) {
  LinkTempDir temp;
  const std::string path = temp.path("link");
  GetParam().make(path, temp.path("elsewhere"));
  auto t = kyrelplatform::userLinkTransport(path, geteuid() + GetParam().ownerOffset);
  EXPECT_FALSE(t->start());
  EXPECT_NE(t->error().find(GetParam().reason), std::string::npos) << t->error();
  // A transport that failed to start must not leave a presence behind either.
  EXPECT_FALSE(t->announce("Someone"));
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkUnsafeDirectory, ::testing::ValuesIn(kUnsafeDirectories),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkUserTransport, MakesAPrivateDirectoryAndKeepsOneClipboardBlock) {
  LinkTempDir temp;
  const std::string path = temp.path("link");
  // The path does not exist yet, so start has to create it. Both transports use the same path and
  // stand for two programs.
  auto a = kyrelplatform::userLinkTransport(path, geteuid());
  auto b = kyrelplatform::userLinkTransport(path, geteuid());
  ASSERT_TRUE(a->start()) << a->error();
  ASSERT_TRUE(b->start()) << b->error();
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const unsigned one = a->registerFormat("One"), two = a->registerFormat("Two");
  EXPECT_NE(one, 0u);
  EXPECT_NE(one, two);
  // Both ends must get the same id for a name, since one publishes under it and the other fetches
  // by it.
  EXPECT_EQ(b->registerFormat("One"), one);
  EXPECT_EQ(a->registerFormat(""), 0u);
  EXPECT_EQ(a->registerFormat(std::string(kyrelplatform::kMaxLinkName + 1, 'x')), 0u);
  // The 0 and 255 show that the block is carried as binary, not cut at a NUL.
  const std::vector<uint8_t> block = {1, 2, 3, 0, 255};
  ASSERT_TRUE(a->publish(one, block));
  EXPECT_EQ(b->fetch(one), block);
  EXPECT_FALSE(b->fetch(two));
  // An empty block is still content: fetch then returns an empty vector, not the empty optional
  // that means the format is absent.
  ASSERT_TRUE(b->publish(two, {}));
  EXPECT_FALSE(a->fetch(one)) << "publishing replaces the whole content";
  EXPECT_EQ(a->fetch(two), std::vector<uint8_t>{});
  EXPECT_TRUE(a->clear());
  EXPECT_FALSE(b->fetch(two));
  EXPECT_FALSE(a->publish(12345, block));
}

TEST(LinkUserTransport, ALinkedClipboardIsNotRead) {
  LinkTempDir temp;
  const std::string path = temp.path("link");
  auto t = kyrelplatform::userLinkTransport(path, geteuid());
  ASSERT_TRUE(t->start());
  const unsigned one = t->registerFormat("One");
  ASSERT_TRUE(t->publish(one, std::vector<uint8_t>{7}));
  const std::string clipboard = path + "/clipboard";
  // The link leads to the very bytes just published, so following it would succeed; fetch must
  // fail because of the link alone.
  ASSERT_EQ(rename(clipboard.c_str(), temp.path("moved").c_str()), 0);
  ASSERT_EQ(symlink(temp.path("moved").c_str(), clipboard.c_str()), 0);
  EXPECT_FALSE(t->fetch(one));
}

TEST(LinkUserTransport, OnlyLivingOtherProgramsArePeers) {
  LinkTempDir temp;
  const std::string path = temp.path("link");
  auto t = kyrelplatform::userLinkTransport(path, geteuid());
  ASSERT_TRUE(t->start());
  ASSERT_TRUE(t->announce("Mine"));
  EXPECT_FALSE(t->findPeer("Mine")) << "this program is no peer of itself";
  // Presence files are named after the announced name, so a slash would turn the name into a path.
  EXPECT_FALSE(t->announce("a/b"));

  // A child announces and exits: its presence file stays, naming a dead pid.
  const pid_t child = fork();
  if (child == 0) {
    auto c = kyrelplatform::userLinkTransport(path, geteuid());
    // _exit runs no destructors, so the child's transport cannot withdraw its announcement on the
    // way out.
    _exit(c->start() && c->announce("Gone") ? 0 : 1);
  }
  int status = 0;
  // Reaping matters: an exited child keeps its pid as a zombie until waited for, and could still
  // pass for a living process.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Status 0 proves that the announcement was made, so the failed lookup below is not for want of
  // one.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t->findPeer("Gone"));

  // The temporary stream closes at the end of the statement, so the file is complete before
  // findPeer reads it.
  std::ofstream(path + "/Parent.peer") << getppid() << "\n";
  EXPECT_TRUE(t->findPeer("Parent")) << "the test's parent lives";
  // Digits followed by letters: a parser that stopped at the first non-digit would take this as
  // pid 12.
  std::ofstream(path + "/Junk.peer") << "12ab\n";
  EXPECT_FALSE(t->findPeer("Junk"));
  t->stop();
  EXPECT_NE(access((path + "/Parent.peer").c_str(), F_OK), -1) << "only its own announcement is withdrawn";
  EXPECT_EQ(access((path + "/Mine.peer").c_str(), F_OK), -1);
}

TEST(LinkInProcessTransport, EndpointsSeeEachOtherAndShareOneClipboard) {
  auto board = kyrelplatform::newLinkBoard();
  auto a = kyrelplatform::inProcessLinkTransport(board);
  auto b = kyrelplatform::inProcessLinkTransport(board);
  ASSERT_TRUE(a->announce("A"));
  EXPECT_FALSE(a->findPeer("A"));
  EXPECT_TRUE(b->findPeer("A"));
  const unsigned f = a->registerFormat("F"), g = a->registerFormat("G");
  ASSERT_TRUE(a->publish(f, std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(b->fetch(f), (std::vector<uint8_t>{4, 5}));
  EXPECT_FALSE(b->fetch(g));
  a.reset();
  EXPECT_FALSE(b->findPeer("A")) << "a destroyed endpoint is withdrawn";
  // The content belongs to the shared board and outlives the endpoint that published it.
  EXPECT_EQ(b->fetch(f), (std::vector<uint8_t>{4, 5}));
}

}  // namespace
}  // namespace maxlinktest
