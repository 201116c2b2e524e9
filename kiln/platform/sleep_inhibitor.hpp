#pragma once

#include <memory>
#include <string>

#include "kiln/result.hpp"

namespace kiln::platform {

struct SleepRequest {
  bool system = false;   // the computer must not suspend
  bool display = false;  // the session must not go idle (no dimming or blanking)
  std::string who;       // the application, as the system shows it
  std::string why;
};

// One inhibition, held until this is destroyed (from any one thread).
class SleepLock {
 public:
  virtual ~SleepLock() = default;
};

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // May block on the system's answer: callers keep it off the main thread.
  virtual Result<std::unique_ptr<SleepLock>> inhibit(const SleepRequest& request) = 0;
};

std::unique_ptr<SleepInhibitor> make_default_sleep_inhibitor();

}  // namespace kiln::platform
