#pragma once

#include "kiln/service.hpp"

namespace kiln {

// Reports links of the configured schemes found among the program's arguments.
class DeepLinkService final : public Service {
 public:
  bool invoke(App&, std::string_view, Invocation&) override { return false; }
};

}  // namespace kiln
