/*
 * Serves one HTML page, whose bytes lie between the symbols zt_start_page_html and
 * zt_start_page_html_end, under two keys; make_start_page_assets hands it out as an AssetProvider.
 */
#include "config/start_page_assets.hpp"

#include <cstring>

extern "C" const char zt_start_page_html[];
extern "C" const char zt_start_page_html_end[];

namespace zt {
namespace {

class StartPageAssets final : public kiln::AssetProvider {
 public:
  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    // Both keys get the same page bytes, copied into a new buffer; any other key yields no asset.
    if (key != "/splash.html" && key != "/index.html") return std::nullopt;
    const auto page = bytes();
    return std::vector<std::byte>(page.begin(), page.end());
  }

  // Only "/splash.html" is listed, though "/index.html" also resolves through get().
  std::vector<kiln::StoredAsset> list() const override { return {{"/splash.html", bytes()}}; }

  std::vector<kiln::CspHash> script_hashes(std::string_view) const override { return {}; }

 private:
  static std::span<const std::byte> bytes() {
    return {reinterpret_cast<const std::byte*>(zt_start_page_html),
            static_cast<std::size_t>(zt_start_page_html_end - zt_start_page_html)};
  }
};

}  // namespace

std::unique_ptr<kiln::AssetProvider> make_start_page_assets() { return std::make_unique<StartPageAssets>(); }

}  // namespace zt
