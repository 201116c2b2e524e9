#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "kiln/result.hpp"

// HTTPS requests on libcurl for the updater: blocking, for a thread of its
// own. Only https is spoken, redirects included; certificates are checked
// against the system's store (OpenSSL's default paths, so SSL_CERT_FILE and
// SSL_CERT_DIR are honoured as everywhere else).
namespace kiln {

struct HttpLimits {
  std::chrono::seconds connect{10};
  // The whole transfer; zero for none.
  std::chrono::seconds total{0};
  // Ends a transfer that moved no byte for this long.
  std::chrono::seconds stall{15};
  std::uint64_t max_size = 0;
};

struct HttpRequest {
  std::string url;
  std::map<std::string, std::string> headers;
  HttpLimits limits;
  // Set from another thread to end the transfer.
  const std::atomic<bool>* cancelled = nullptr;
};

// Receives a response body as it arrives. `started` comes first, once, with
// the final status and the announced length; returning an error from either
// ends the transfer with that error.
struct HttpSink {
  std::function<Result<>(long status, std::optional<std::uint64_t> length)> started;
  std::function<Result<>(std::span<const std::uint8_t> piece)> write;
};

// Runs the request; the result is the final status.
Result<long> http_get(const HttpRequest& request, const HttpSink& sink);

}  // namespace kiln
