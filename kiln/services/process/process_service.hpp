#pragma once

#include "kiln/service.hpp"

namespace kiln {

// Lets the page end the program or start it anew.
class ProcessService final : public Service {
 public:
  bool invoke(App& app, std::string_view command, Invocation& call) override;
};

}  // namespace kiln
