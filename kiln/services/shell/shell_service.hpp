#pragma once

#include "kiln/service.hpp"

namespace kiln {

// Opens addresses in the system browser.
class ShellService final : public Service {
 public:
  bool invoke(App&, std::string_view, Invocation&) override { return false; }
};

}  // namespace kiln
