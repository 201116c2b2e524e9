#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "kiln/command.hpp"
#include "kiln/result.hpp"
#include "kiln/worker.hpp"
#include "platform/sleep_inhibitor.hpp"

namespace kiln {

// What each kind a page may ask for keeps from happening.
Result<platform::SleepRequest> sleep_request_for(std::string_view no_sleep_type);

using SleepInhibitorFactory = std::function<std::unique_ptr<platform::SleepInhibitor>()>;

// Keeps the system from sleeping while the page asks it to: `block`
// {noSleepType} holds one inhibition (a new block replaces the old one),
// `unblock` releases it; the end of the program releases it in any case.
class NoSleepService final : public CommandService {
 public:
  explicit NoSleepService(SleepInhibitorFactory factory = platform::make_default_sleep_inhibitor);
  void on_exit(App& app, int status) override;

 private:
  void block(Call& call, std::string_view no_sleep_type);

  // Touched only on the worker.
  SleepInhibitorFactory factory_;
  std::unique_ptr<platform::SleepInhibitor> inhibitor_;
  std::unique_ptr<platform::SleepLock> held_;
  SerialWorker worker_{"kiln-nosleep"};  // last member: joined before the lock goes
};

}  // namespace kiln
