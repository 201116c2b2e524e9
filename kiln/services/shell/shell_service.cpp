#include "shell/shell_service.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "kiln/web_address.hpp"

namespace kiln {
namespace {

struct OpenArgs {
  std::string path;
};
KILN_ARGS(OpenArgs, path)

constexpr std::array<std::string_view, 3> openable_schemes{"http", "https", "mailto"};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// C1 controls as UTF-8 (U+0080 to U+009F), which would otherwise be
// percent-encoded silently.
bool has_c1_control(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  return false;
}

// "user:password@" before the host, looked for in the raw text so it does not
// depend on what the reader keeps of it. Browsers read "https:u@h" as having
// an authority too; a mail address without slashes has none.
bool has_user_info(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto rest = text.substr(colon + 1);
  std::string scheme(text.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (scheme == "mailto" && !rest.starts_with('/')) return false;
  rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
  return rest.substr(0, rest.find_first_of("/\\?#")).find('@') != std::string_view::npos;
}

Error refused(std::string_view why) { return Error{"refused to open the address: " + std::string(why)}; }

}  // namespace

Result<std::string> openable_address(std::string_view text) {
  // The reader drops tabs and newlines and trims controls; the handler would
  // see the raw text, so any control character refuses it outright.
  if (std::ranges::any_of(text, [](char c) { return is_control(static_cast<unsigned char>(c)); }) ||
      has_c1_control(text))
    return std::unexpected(refused("it contains a control character"));
  if (has_user_info(text)) return std::unexpected(refused("it carries a user name or password"));
  auto address = parse_web_address(text);
  if (!address) return std::unexpected(refused(address.error().message));
  if (std::ranges::find(openable_schemes, address->scheme) == openable_schemes.end())
    return std::unexpected(
        refused("scheme \"" + address->scheme + "\" is not opened; only http, https and mailto are"));
  // What was checked is what is handed over: the handler gets the address as
  // read here, never a text it might read differently.
  return address->serialize();
}

ShellService::ShellService(UrlOpenerFactory factory) : factory_(std::move(factory)) {
  commands().on_deferred<OpenArgs>("open", [this](Call& call, OpenArgs args) {
    auto address = openable_address(args.path);
    if (!address) return call.responder.reject(std::move(address).error().message);
    worker_.post([this, responder = call.responder, url = std::move(*address)] {
      if (!opener_) opener_ = factory_();
      const auto opened = opener_->open(url);
      responder.answer(opened ? Answer(nullptr) : std::unexpected(opened.error()));
    });
  });
}

}  // namespace kiln
