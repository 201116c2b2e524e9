#include "asset_serving.hpp"

#include <array>
#include <optional>
#include <string>

namespace kiln {
namespace {

std::string_view request_path(std::string_view url) {
  if (url.starts_with(platform::local_origin)) url.remove_prefix(platform::local_origin.size());
  return url.substr(0, url.find_first_of("?#"));
}

std::string_view media_type(std::string_view key) {
  const auto dot = key.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? key : key.substr(dot + 1);
  if (extension == "js" || extension == "mjs") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "json") return "application/json";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "png") return "image/png";
  return "text/html";
}

}  // namespace

platform::AssetResponse serve_asset(const AssetProvider* assets, std::string_view policy, std::string_view url) {
  std::string path(request_path(url));
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string key = path.empty() || path == "/" ? "/index.html" : path;
  const std::array candidates{key, key + ".html", key + "/index.html", std::string("/index.html")};
  if (assets != nullptr) {
    for (const auto& candidate : candidates) {
      auto bytes = assets->get(candidate);
      if (!bytes) continue;
      platform::AssetResponse response{.status = 200, .mime_type = std::string(media_type(candidate)), .headers = {},
                                       .body = std::move(*bytes)};
      if (candidate.ends_with(".html") && !policy.empty())
        response.headers.emplace_back("Content-Security-Policy", std::string(policy));
      return response;
    }
  }
  const std::string message = "asset not found: " + path;
  platform::AssetResponse missing{.status = 404, .mime_type = "text/plain", .headers = {}, .body = {}};
  for (char c : message) missing.body.push_back(static_cast<std::byte>(c));
  return missing;
}

}  // namespace kiln
