/*
 * Puts the single-instance guard's lock file and socket in place and carries one hand-over record
 * across that socket. prepare_endpoint makes and checks the private folder and names both paths,
 * and try_lock tells whether this process is the first. The first process calls listen_at, then
 * runs peer_is_this_user, read_record and send_answer for each connection. A later start calls
 * hand_over instead. UniqueFd owns each descriptor and closes it when it goes.
 */
#include "single_instance/local_endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "single_instance/handover.hpp"

namespace kiln::instance {
namespace {

using Clock = std::chrono::steady_clock;

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

Result<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path as long as the array is refused.
  if (path.size() >= sizeof address.sun_path) return fail("socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because poll waits forever on a negative timeout; once the deadline has
  // passed, poll must return at once instead.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `count` bytes unless the deadline passes or the peer stops.
Result<> read_exactly(int fd, char* out, std::size_t count, Clock::time_point deadline) {
  while (count > 0) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, remaining_ms(deadline));
    // A signal restarts the wait, or the read below, with only the time still left.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return fail("hand-over record did not arrive in time");
    const ssize_t n = read(fd, out, count);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes means the peer closed before the count was reached.
    if (n <= 0) return fail("hand-over record is truncated");
    out += n;
    count -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a self-move would close the descriptor it then takes back.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Result<EndpointPaths> prepare_endpoint(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const uid_t uid = getuid();
  std::string folder;
  if (runtime != nullptr && runtime[0] == '/')
    folder = std::string(runtime) + "/" + std::string(identifier) + "-sic";
  else  // no session runtime directory: a per-user folder in /tmp, checked like the other
    folder = "/tmp/" + std::string(identifier) + "-sic-" + std::to_string(uid);
  // An existing folder is accepted here and checked below in the same way as a new one.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error("cannot make " + folder));
  struct stat info {};
  // lstat, not stat: a symbolic link at the folder path is judged as itself and fails the
  // directory test instead of being followed.
  if (lstat(folder.c_str(), &info) != 0) return fail(system_error("cannot inspect " + folder));
  // Refused unless it is a real directory, owned by this user, with no group or other permission
  // bits set.
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0)
    return fail(folder + " is not a folder that only this user can open");
  EndpointPaths paths{.folder = folder,
                      .lock = folder + "/" + std::string(identifier) + "-sim",
                      .socket = folder + "/" + std::string(identifier) + "-siw"};
  // The socket path length is checked here, so a path that is too long fails before any lock is
  // taken.
  if (auto address = address_of(paths.socket); !address) return std::unexpected(address.error());
  return paths;
}

Result<UniqueFd> try_lock(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link at the lock path; O_CREAT makes the file on the very first
  // start.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail(system_error("cannot open " + path));
  if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
  // Another process holds the lock: this descriptor is closed on return, and the caller gets an
  // empty one instead of an error.
  if (errno == EWOULDBLOCK) return UniqueFd{};
  return fail(system_error("cannot lock " + path));
}

Result<UniqueFd> listen_at(const std::string& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(address.error());
  // Safe while holding the lock: no live instance listens here.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(system_error("cannot remove " + path));
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(system_error("cannot make a socket"));
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return fail(system_error("cannot bind " + path));
  // Up to 16 pending connections can queue while the receiving side serves one at a time.
  if (listen(fd.get(), 16) != 0) return fail(system_error("cannot listen on " + path));
  return fd;
}

std::pair<HandOverOutcome, std::string> hand_over(const std::string& path, std::string_view record,
                                                  std::chrono::milliseconds limit) {
  auto address = address_of(path);
  if (!address) return {HandOverOutcome::no_endpoint, address.error().message};
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {HandOverOutcome::failed, system_error("cannot make a socket")};
  // When there is nothing to connect to (no socket file, or nobody listening), the result is
  // no_endpoint, not a failure.
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return {HandOverOutcome::no_endpoint, system_error("cannot connect to " + path)};
  // The peer's user is checked before any byte of the record is sent.
  if (!peer_is_this_user(fd.get())) return {HandOverOutcome::failed, path + " belongs to another user"};
  // The limit is split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. Each send
  // and each read then times out after that long.
  const timeval wait{.tv_sec = static_cast<time_t>(limit.count() / 1000),
                     .tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  while (!record.empty()) {
    // MSG_NOSIGNAL makes a peer that has closed produce an error here, instead of SIGPIPE ending
    // the process.
    const ssize_t n = send(fd.get(), record.data(), record.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {HandOverOutcome::failed, system_error("the running instance took no hand-over")};
    record.remove_prefix(static_cast<std::size_t>(n));
  }
  char answer = 0;
  for (;;) {
    const ssize_t n = read(fd.get(), &answer, 1);
    if (n < 0 && errno == EINTR) continue;
    // Any byte other than handover_answer counts as a failure.
    if (n == 1)
      return answer == handover_answer ? std::pair{HandOverOutcome::answered, std::string()}
                                       : std::pair{HandOverOutcome::failed, std::string("unexpected answer")};
    if (n == 0) return {HandOverOutcome::failed, "the running instance closed the hand-over unanswered"};
    return {HandOverOutcome::failed, system_error("the running instance did not answer the hand-over")};
  }
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the credentials the peer process had when it connected.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

Result<std::string> read_record(int fd, std::chrono::milliseconds limit) {
  // Header and text share one deadline, so a slow peer gets `limit` for the whole record.
  const auto deadline = Clock::now() + limit;
  std::string record(handover_header_size, '\0');
  if (auto read = read_exactly(fd, record.data(), record.size(), deadline); !read) return std::unexpected(read.error());
  auto length = handover_text_length(record);
  if (!length) return std::unexpected(length.error());
  // The announced length has already passed the handover_max_text check, so this resize never
  // grows past that limit.
  record.resize(handover_header_size + *length);
  if (auto read = read_exactly(fd, record.data() + handover_header_size, *length, deadline); !read)
    return std::unexpected(read.error());
  return record;
}

// MSG_DONTWAIT: if the socket buffer is full the byte is not sent and the call returns at once;
// any error is ignored.
void send_answer(int fd) { (void)send(fd, &handover_answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL); }

}  // namespace kiln::instance
