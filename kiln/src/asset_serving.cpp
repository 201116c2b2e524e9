#include "asset_serving.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "kiln/log.hpp"
#include "kiln/result.hpp"
#include "media_type.hpp"
#include "page_policy.hpp"
#include "request_path.hpp"

namespace kiln {
namespace {

struct FoundAsset {
  std::string key;
  std::vector<std::byte> bytes;
};

Result<FoundAsset> find_asset(const AssetProvider* assets, std::string_view path) {
  const std::string key = asset_key(path);
  const std::array candidates{key, key + ".html", key + "/index.html", std::string("/index.html")};
  if (assets != nullptr) {
    for (const auto& candidate : candidates) {
      // A damaged entry counts as missing, so the next candidate still gets a chance.
      if (auto bytes = assets->get(candidate)) return FoundAsset{.key = candidate, .bytes = std::move(*bytes)};
      log_debug("asset " + candidate + " not found");
    }
  }
  return fail("asset not found: " + std::string(path));
}

platform::AssetResponse not_found(std::string_view message) {
  const auto text = std::as_bytes(std::span(message));
  return {.status = 404, .mime_type = "text/plain", .headers = {}, .body = {text.begin(), text.end()}};
}

}  // namespace

platform::AssetResponse serve_asset(const AssetProvider* assets, const ServingPolicy& policy, std::string_view url) {
  const auto path = request_path(url);
  // Another host of our scheme: nothing of ours is there, not even a message.
  if (!path) return {.status = 404, .mime_type = "text/plain", .headers = {}, .body = {}};
  auto found = find_asset(assets, *path);
  if (!found) return not_found(found.error().message);

  std::string type(media_type(found->bytes, *path));
  // The engine reads the type from the response itself; fetch() sees only the headers.
  platform::AssetResponse response{.status = 200,
                                   .mime_type = type,
                                   .headers = {{"Content-Type", type}},
                                   .body = std::move(found->bytes)};
  if (!found->key.ends_with(".html") || policy.csp.empty()) return response;
  if (!policy.modify) {
    response.headers.emplace_back("Content-Security-Policy", std::string(policy.csp));
    return response;
  }
  auto page = secure_page(policy.csp, std::move(response.body), assets->script_hashes(found->key));
  response.body = std::move(page.body);
  response.headers.emplace_back("Content-Security-Policy", std::move(page.policy));
  return response;
}

}  // namespace kiln
