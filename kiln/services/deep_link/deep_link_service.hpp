#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiln/command.hpp"

namespace kiln {

// The link a list of arguments carries: exactly argument 0 and one absolute
// URL whose scheme (lower-cased by reading it) is one of `schemes`; the URL as
// serialised. Empty without schemes (no deep-link settings) or without a link.
std::optional<std::string> deep_link_in(const std::optional<std::vector<std::string>>& schemes,
                                        std::span<const std::string> args);

// Reports links of the configured schemes found among the program's arguments
// as "deep-link://new-url" and keeps the latest one.
class DeepLinkService final : public CommandService {
 public:
  DeepLinkService();
  // Reads the schemes and tests the process's own arguments.
  Result<> setup(App& app) override;
  // Tests a list of arguments, such as the ones a second start handed over.
  void handle(App& app, std::span<const std::string> args);

 private:
  std::optional<std::vector<std::string>> schemes_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace kiln
