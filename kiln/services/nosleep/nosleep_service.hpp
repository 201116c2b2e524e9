#pragma once

#include "kiln/service.hpp"

namespace kiln {

// Keeps the system from sleeping while the page asks it to.
class NoSleepService final : public Service {
 public:
  bool invoke(App&, std::string_view, Invocation&) override { return false; }
};

}  // namespace kiln
