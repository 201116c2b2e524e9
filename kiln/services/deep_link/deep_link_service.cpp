/*
 * Finds deep links in argument lists. setup reads the schemes from the "deep-link" settings and
 * checks the program's own arguments, handle checks any list, and "get_current" returns the latest
 * link found, or nothing before one.
 */
#include "deep_link/deep_link_service.hpp"

#include <algorithm>

#include "kiln/app.hpp"
#include "kiln/web_address.hpp"

namespace kiln {

std::optional<std::string> deep_link_in(const std::optional<std::vector<std::string>>& schemes,
                                        std::span<const std::string> args) {
  // Only the program plus exactly one argument can carry a link; "app url extra" yields nothing.
  if (!schemes || args.size() != 2) return std::nullopt;
  const auto url = parse_web_address(args[1]);
  if (!url || std::ranges::find(*schemes, url->scheme) == schemes->end()) return std::nullopt;
  return url->serialize();
}

DeepLinkService::DeepLinkService() {
  commands().on("get_current", [this](Call&, NoArgs) -> Result<std::optional<std::vector<std::string>>> {
    return current_;
  });
}

// Settings: {"desktop": {"schemes": ["..."]}}.
Result<> DeepLinkService::setup(App& app) {
  const ServiceSettings& services = app.context().settings.services;
  const auto settings = services.find("deep-link");
  if (settings != services.end()) {
    const nlohmann::json* schemes = nullptr;
    if (settings->second.contains("desktop") && settings->second["desktop"].is_object() &&
        settings->second["desktop"].contains("schemes"))
      schemes = &settings->second["desktop"]["schemes"];
    // Settings that are present but malformed fail setup; absent settings leave schemes_ empty, so
    // no link is ever found.
    if (schemes == nullptr || !schemes->is_array() ||
        !std::ranges::all_of(*schemes, [](const nlohmann::json& s) { return s.is_string(); }))
      return fail("deep-link settings need desktop.schemes, a list of texts");
    schemes_ = schemes->get<std::vector<std::string>>();
  }
  // No page listens yet, so this link only becomes the current one.
  handle(app, app.args());
  return {};
}

void DeepLinkService::handle(App& app, std::span<const std::string> args) {
  auto link = deep_link_in(schemes_, args);
  if (!link) return;
  // Each new link replaces the previous one.
  current_ = std::vector<std::string>{*link};
  (void)app.emit("deep-link://new-url", nlohmann::json::array({*link}));
}

}  // namespace kiln
