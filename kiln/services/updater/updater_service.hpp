#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kiln/service.hpp"

namespace kiln {

struct UpdaterOptions {
  std::map<std::string, std::string> headers;
  std::optional<std::string> target;
  std::vector<std::string> installer_args;
  std::optional<std::string> pubkey;  // else the configured one
};

// Checks the configured endpoints for a newer signed release and installs it.
class UpdaterService final : public Service {
 public:
  explicit UpdaterService(UpdaterOptions options = {}) : options_(std::move(options)) {}

  bool invoke(App&, std::string_view, Invocation&) override { return false; }

 private:
  UpdaterOptions options_;
};

}  // namespace kiln
