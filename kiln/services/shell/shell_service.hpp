#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kiln/command.hpp"
#include "kiln/result.hpp"
#include "kiln/worker.hpp"
#include "platform/url_opener.hpp"

namespace kiln {

// The address as it will be handed over, or why it must not be: only absolute
// http, https and mailto addresses without user name, password or control
// characters. A page chooses the address, so nothing that could run or read
// local things (file:, paths, javascript:, data:, other schemes) is opened.
Result<std::string> openable_address(std::string_view text);

using UrlOpenerFactory = std::function<std::unique_ptr<platform::UrlOpener>()>;

// Opens addresses in the system browser or mail program: command `open` {path}.
class ShellService final : public CommandService {
 public:
  explicit ShellService(UrlOpenerFactory factory = platform::make_default_url_opener);

 private:
  UrlOpenerFactory factory_;
  std::unique_ptr<platform::UrlOpener> opener_;  // made on the worker, at the first open
  SerialWorker worker_{"kiln-shell"};            // last member: joined before the opener goes
};

}  // namespace kiln
