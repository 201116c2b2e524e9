#pragma once

#include "kiln/command.hpp"

namespace kiln {

// Lets the page end the program or start it anew.
class ProcessService final : public CommandService {
 public:
  ProcessService();
};

}  // namespace kiln
