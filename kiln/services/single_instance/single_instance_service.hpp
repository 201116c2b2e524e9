#pragma once

#include <functional>
#include <span>
#include <string>

#include "kiln/app.hpp"
#include "kiln/service.hpp"

namespace kiln {

// Keeps one instance of the program per user; a second start hands its
// arguments and working directory to the first and ends.
class SingleInstanceService final : public Service {
 public:
  using SecondInstance = std::function<void(App&, std::span<const std::string> args, const std::string& cwd)>;

  explicit SingleInstanceService(SecondInstance on_second_instance)
      : on_second_instance_(std::move(on_second_instance)) {}

  bool invoke(App&, std::string_view, Invocation&) override { return false; }

 private:
  SecondInstance on_second_instance_;
};

}  // namespace kiln
