#pragma once

#include <memory>
#include <string_view>

#include "kiln/result.hpp"

namespace kiln::platform {

// Hands an address to the handler the user's desktop has for it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Returns once the handler has been started; its own failure to start is
  // the error. May block: callers keep it off the main thread.
  virtual Result<> open(std::string_view url) = 0;
};

std::unique_ptr<UrlOpener> make_default_url_opener();

}  // namespace kiln::platform
