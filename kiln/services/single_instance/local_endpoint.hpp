#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "kiln/result.hpp"

// The operating-system side of the single-instance guard: a lock file held
// with flock() for the life of the first instance (the system drops it when
// the process dies) and a Unix domain socket beside it, both in a folder of
// the user's runtime directory that only the user can open.
namespace kiln::instance {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

struct EndpointPaths {
  std::string folder;
  std::string lock;
  std::string socket;
};

// <runtime dir>/<id>-sic/<id>-sim (lock) and .../<id>-siw (socket); the
// folder is made, and checked to be the user's own with no access for others.
Result<EndpointPaths> prepare_endpoint(std::string_view identifier);

// The held lock, or an empty descriptor when another process holds it.
Result<UniqueFd> try_lock(const std::string& path);

// A listening socket at `path`, replacing what a dead holder left there.
Result<UniqueFd> listen_at(const std::string& path);

enum class HandOverOutcome { answered, no_endpoint, failed };

// Sends `record` to the socket at `path` and waits for the one-byte answer.
std::pair<HandOverOutcome, std::string> hand_over(const std::string& path, std::string_view record,
                                                  std::chrono::milliseconds limit);

// Whether the process at the other end of a connected socket runs as this user.
bool peer_is_this_user(int fd);

// Reads one hand-over record (header, then the text it announces) within
// `limit`; refuses one over the size limit.
Result<std::string> read_record(int fd, std::chrono::milliseconds limit);

// Writes the one-byte answer; never blocks.
void send_answer(int fd);

}  // namespace kiln::instance
