// The guard's operating-system side on plain sockets and files; no display.
#include "single_instance/local_endpoint.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "single_instance/handover.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace instance = kiln::instance;

// Two connected local stream sockets: the test writes on theirs and the code under test reads from
// ours; both close when Pair is destroyed.
struct Pair {
  instance::UniqueFd ours, theirs;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours = instance::UniqueFd(fds[0]);
    theirs = instance::UniqueFd(fds[1]);
  }
  void send(const std::string& bytes) const {
    // Expects the whole of bytes to go out in one write.
    ASSERT_EQ(write(theirs.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(LocalEndpoint, ReadsOneWholeRecord) {
  Pair pair;
  const std::vector<std::string> args{"prog", "zelk-zumra://auth"};
  const std::string record = kiln::encode_handover("/d", args);
  // The extra bytes arrive in the same write, so read_record must stop at the record's announced
  // length.
  pair.send(record + "trailing bytes of a second record stay unread");
  const auto read = instance::read_record(pair.ours.get(), 1s);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, record);
  // The peer is this same process, so it belongs to this user.
  EXPECT_TRUE(instance::peer_is_this_user(pair.ours.get()));
}

TEST(LocalEndpoint, GivesUpOnPeersThatSendTooLittleOrTooMuch) {
  // The first handover_header_size bytes of a real record: its tag and length.
  const std::string header = kiln::encode_handover("/d", {}).substr(0, kiln::handover_header_size);
  // The last four header bytes 01 00 20 00 read lowest first as 0x00200001 = 2097153, one over the
  // limit, which is reported from the header alone without waiting for text.
  const struct {
    const char* what;
    std::string bytes;
    bool close_after;
    std::string message;
  } cases[] = {
      {"nothing", "", false, "hand-over record did not arrive in time"},
      {"half a header", header.substr(0, 5), false, "hand-over record did not arrive in time"},
      {"a header and part of the text", header + "/", false, "hand-over record did not arrive in time"},
      {"a peer that leaves half way", header + "/", true, "hand-over record is truncated"},
      {"an announced text over the limit", header.substr(0, 8) + "\x01\x00\x20\x00"s, false,
       "hand-over record of 2097153 bytes is over the limit of 2097152"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    pair.send(c.bytes);
    // Closing the sending side turns the wait into end of file, reported as truncation rather than
    // as a time-out.
    if (c.close_after) pair.theirs.reset();
    const auto read = instance::read_record(pair.ours.get(), 100ms);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.message);
  }
}

class LocalEndpointFolder : public ::testing::Test {
 protected:
  // Points XDG_RUNTIME_DIR at a fresh temporary folder so prepare_endpoint works there, and
  // remembers the old value or that there was none.
  void SetUp() override {
    char pattern[] = "/tmp/zt-endpoint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  // Restores the variable as it was, unsetting it if it had been unset, then deletes the temporary
  // folder and everything in it.
  void TearDown() override {
    if (saved_)
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(root_);
  }
  std::string root_;
  std::optional<std::string> saved_;
};

TEST_F(LocalEndpointFolder, NamesLockAndSocketInAPrivateFolder) {
  const auto paths = instance::prepare_endpoint("com.example.test");
  ASSERT_TRUE(paths) << paths.error().message;
  // The folder is the runtime folder plus the id and -sic; lock and socket sit inside it, named by
  // the id with -sim and -siw.
  EXPECT_EQ(paths->folder, root_ + "/com.example.test-sic");
  EXPECT_EQ(paths->lock, root_ + "/com.example.test-sic/com.example.test-sim");
  EXPECT_EQ(paths->socket, root_ + "/com.example.test-sic/com.example.test-siw");
  struct stat info {};
  ASSERT_EQ(stat(paths->folder.c_str(), &info), 0);
  // Only the owner may read, write and enter it.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LocalEndpointFolder, RefusesAFolderOthersCanOpenOrALink) {
  const std::string folder = root_ + "/com.example.test-sic";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // chmod sets 0755 whatever the umask took away from mkdir's mode.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  auto paths = instance::prepare_endpoint("com.example.test");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().message, folder + " is not a folder that only this user can open");

  ASSERT_EQ(rmdir(folder.c_str()), 0);
  const std::string elsewhere = root_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // A link is refused even when it points to a folder with mode 0700.
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  paths = instance::prepare_endpoint("com.example.test");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().message, folder + " is not a folder that only this user can open");
}

TEST_F(LocalEndpointFolder, OneLockHolderAndOneListenerAtATime) {
  const auto paths = instance::prepare_endpoint("com.example.test");
  ASSERT_TRUE(paths);
  auto first = instance::try_lock(paths->lock);
  // The outer check is for an error, the inner one for whether the lock was taken.
  ASSERT_TRUE(first && *first);
  auto second = instance::try_lock(paths->lock);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);  // held: the caller hands over

  // Nobody listens yet: a second start goes on by itself.
  const auto record = kiln::encode_handover("/d", {});
  // hand_over returns a pair whose first member is the outcome.
  EXPECT_EQ(instance::hand_over(paths->socket, record, 1s).first, instance::HandOverOutcome::no_endpoint);
  // A socket file left behind by a dead holder is replaced.
  {
    // The listener closes at the end of this block, leaving its socket file behind.
    auto stale = instance::listen_at(paths->socket);
    ASSERT_TRUE(stale);
  }
  auto listener = instance::listen_at(paths->socket);
  ASSERT_TRUE(listener) << listener.error().message;
  // Connected but never answered: the sender gives up at its limit.
  EXPECT_EQ(instance::hand_over(paths->socket, record, 100ms).first, instance::HandOverOutcome::failed);

  // Releasing the first holder's lock lets the next try_lock take it.
  first->reset();
  auto again = instance::try_lock(paths->lock);
  ASSERT_TRUE(again && *again);
}

}  // namespace
