/*
 * Decides at set-up whether this start is the first of the user's session or must hand over to
 * one. The first start keeps the lock, listens on the socket and runs receive on its own thread.
 * Each hand-over is posted to the app as the callback, and the receiving thread waits for that
 * task to finish before it answers. stop, reached from on_exit or the destructor, wakes and joins
 * that thread through a pipe, removes the socket file and lets the lock go.
 */
#include "single_instance/single_instance_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "kiln/utf8.hpp"
#include "single_instance/handover.hpp"

namespace kiln {
namespace {

using namespace std::chrono_literals;

// How long a second start waits for the first instance's answer; a stopped
// or hung first instance then gets a second one beside it.
constexpr auto answer_limit = 10s;
// How long a connected peer may take to send its record.
constexpr auto record_limit = 2s;

void warn(const std::string& message) { std::cerr << "single-instance guard: " << message << '\n'; }

std::string working_directory() {
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  // A directory that cannot be read, or is not valid UTF-8, is sent as "". The receiver therefore
  // never gets a path with replaced characters.
  if (error || repair_utf8(cwd) != cwd) return "";
  return cwd;
}

}  // namespace

SingleInstanceService::SingleInstanceService(SecondInstance on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

SingleInstanceService::~SingleInstanceService() { stop(); }

Result<> SingleInstanceService::setup(App& app) {
  app_ = &app;
  // A guard that cannot work must not keep the program from starting.
  auto paths = instance::prepare_endpoint(app.context().settings.identifier);
  if (!paths) {
    warn(paths.error().message + "; starting without it");
    return {};
  }
  paths_ = std::move(*paths);
  auto lock = instance::try_lock(paths_.lock);
  if (!lock) {
    warn(lock.error().message + "; starting without it");
    return {};
  }
  // An empty descriptor means another process holds the lock.
  if (!*lock) {
    const std::vector<std::string> args(app.args().begin(), app.args().end());
    const auto [outcome, why] =
        instance::hand_over(paths_.socket, encode_handover(working_directory(), args), answer_limit);
    // Output written so far is flushed before the process ends in the middle of its own set-up.
    if (outcome == instance::HandOverOutcome::answered) {
      std::cout.flush();
      std::fflush(stdout);
      std::exit(0);
    }
    // A no_endpoint outcome starts beside the other instance without a warning.
    if (outcome == instance::HandOverOutcome::failed) warn(why + "; starting beside it");
    return {};
  }
  lock_ = std::move(*lock);
  auto listener = instance::listen_at(paths_.socket);
  if (!listener) {
    warn(listener.error().message + "; later starts will run beside this one");
    return {};
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    warn("cannot make a pipe; later starts will run beside this one");
    // The socket just bound is closed when `listener` goes out of scope; its file is removed here.
    unlink(paths_.socket.c_str());
    return {};
  }
  listener_ = std::move(*listener);
  wake_read_ = instance::UniqueFd(wake[0]);
  wake_write_ = instance::UniqueFd(wake[1]);
  // The thread starts last, after every descriptor that receive reads is in place.
  receiver_ = std::thread([this] { receive(); });
  return {};
}

void SingleInstanceService::on_exit(App&, int) { stop(); }

void SingleInstanceService::stop() {
  if (receiver_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so that serve's wait predicate cannot miss it between its check and
      // its sleep.
      stopping_ = true;
    }
    handled_.notify_all();
    (void)write(wake_write_.get(), "x", 1);
    receiver_.join();
  }
  if (listener_) {
    // The socket file is removed only when this instance bound it.
    unlink(paths_.socket.c_str());
    listener_.reset();
  }
  lock_.reset();
}

// One peer at a time; the main thread only ever runs the callback.
void SingleInstanceService::receive() {
  for (;;) {
    pollfd ready[2] = {{.fd = listener_.get(), .events = POLLIN, .revents = 0},
                       {.fd = wake_read_.get(), .events = POLLIN, .revents = 0}};
    // A timeout of -1 waits with no time limit; a failed poll simply polls again.
    if (poll(ready, 2, -1) < 0) continue;
    // Any event on the wake pipe ends the thread, even while a connection is pending.
    if (ready[1].revents != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    instance::UniqueFd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection) serve(std::move(connection));
  }
}

void SingleInstanceService::serve(instance::UniqueFd connection) {
  if (!instance::peer_is_this_user(connection.get())) return;
  auto record = instance::read_record(connection.get(), record_limit);
  if (!record) return;
  auto decoded = decode_handover(*record);
  if (!decoded) return;
  if (!*decoded) {
    instance::send_answer(connection.get());  // another tag: answered, ignored
    return;
  }
  // The flag is shared so it outlives serve if stop ends the wait before the posted task runs.
  auto done = std::make_shared<bool>(false);
  app_->post([this, done, handover = std::move(**decoded)] {
    struct Finish {
      SingleInstanceService* self;
      std::shared_ptr<bool> done;
      // A destructor marks the task done even when the callback throws, so serve is not left
      // waiting.
      ~Finish() {
        {
          std::lock_guard lock(self->mutex_);
          *done = true;
        }
        self->handled_.notify_all();
      }
    } finish{this, done};
    on_second_instance_(*app_, handover.args, handover.cwd);
  });
  std::unique_lock lock(mutex_);
  // Wakes when the callback has run or a stop has begun; after a stop the posted task may never
  // run.
  handled_.wait(lock, [&] { return *done || stopping_; });
  // Without an answer, the second start sees the connection closed unanswered, counts that as a
  // failure and starts beside this one.
  if (*done) instance::send_answer(connection.get());
}

}  // namespace kiln
