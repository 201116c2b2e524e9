#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "kiln/app.hpp"
#include "kiln/service.hpp"
#include "single_instance/local_endpoint.hpp"

namespace kiln {

// Keeps one instance of the program per user session. The first start holds
// the lock and listens for hand-overs; a second start hands its working
// directory and arguments to the first and ends with status 0 during its own
// set-up, before any other service is set up and before any window exists.
// With the lock held but nobody listening, the start goes on beside the other.
class SingleInstanceService final : public Service {
 public:
  using SecondInstance = std::function<void(App&, std::span<const std::string> args, const std::string& cwd)>;

  explicit SingleInstanceService(SecondInstance on_second_instance);
  ~SingleInstanceService() override;

  Result<> setup(App& app) override;
  bool invoke(App&, std::string_view, Invocation&) override { return false; }
  void on_exit(App&, int status) override;

 private:
  void receive();
  void serve(instance::UniqueFd connection);
  void stop();

  SecondInstance on_second_instance_;
  App* app_ = nullptr;
  instance::EndpointPaths paths_;
  instance::UniqueFd lock_;
  instance::UniqueFd listener_;
  instance::UniqueFd wake_read_;
  instance::UniqueFd wake_write_;
  std::thread receiver_;
  std::mutex mutex_;
  std::condition_variable handled_;
  bool stopping_ = false;
};

}  // namespace kiln
