// A request address of the local origin: its path, its table key, and the
// fallbacks the server tries, over a small table of files.
#include <algorithm>
#include <map>
#include <optional>

#include "asset_serving.hpp"
#include "fuzz_support.hpp"
#include "request_path.hpp"

namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

class Files final : public kiln::AssetProvider {
 public:
  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    const auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    const auto bytes = std::as_bytes(std::span(found->second));
    return std::vector<std::byte>(bytes.begin(), bytes.end());
  }
  std::vector<kiln::StoredAsset> list() const override { return {}; }
  std::vector<kiln::CspHash> script_hashes(std::string_view) const override {
    return {{kiln::CspHash::Kind::script, "'sha256-x'"}};
  }

 private:
  std::map<std::string, std::string, std::less<>> files_{
      {"/index.html", "<html>index</html>"},
      {"/login.html", "<html>login</html>"},
      {"/projects/index.html", "<html>projects</html>"},
      {"/_next/static/chunks/main.js", "main()"},
      {"/images/logo.png", "\x89PNG\r\n\x1a\n"},
  };
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = fuzz::text(data, size);
  static const Files files;
  const kiln::ServingPolicy policy{.csp = "default-src 'self'", .modify = true};
  const auto found = kiln::request_path(url);
  if (!found) {
    // Another origin: nothing of ours answers, not even the entry page.
    const auto refused = kiln::serve_asset(&files, policy, url);
    fuzz::check(refused.status == 404 && refused.body.empty());
    return 0;
  }
  const std::string& path = *found;
  fuzz::check(valid_utf8(path));

  const std::string key = kiln::asset_key(path);
  // "/" followed by a component, again and again: never an empty or "." one, nor a separator
  // inside; a path of no components is the root, "/".
  fuzz::check(!key.empty());
  for (std::size_t at = 0; key != "/" && at < key.size();) {
    fuzz::check(key[at] == '/');
    const std::size_t end = std::min(key.find('/', at + 1), key.size());
    const std::string_view component(key.data() + at + 1, end - at - 1);
    fuzz::check(!component.empty() && component != "." && component.find('\\') == std::string_view::npos);
    at = end;
  }
  fuzz::check(kiln::asset_key(key) == key);

  // The entry page is there, so every request of the local origin finds something.
  const auto response = kiln::serve_asset(&files, policy, url);
  fuzz::check(response.status == 200 && !response.body.empty() && !response.mime_type.empty());
  return 0;
}
