#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kiln {

// An error crossing a boundary: its text is what the user or the page sees.
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace kiln
