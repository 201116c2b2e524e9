#include <gio/gio.h>

#include <string>

#include "platform/linux/gobject_handle.hpp"
#include "platform/url_opener.hpp"

namespace kiln::platform {
namespace {

// The desktop's own association for the address's scheme (x-scheme-handler/*
// in mimeapps.list), the same one xdg-open follows. Without a launch context
// the handler inherits our environment, DISPLAY included.
class GioUrlOpener final : public UrlOpener {
 public:
  Result<> open(std::string_view url) override {
    const std::string text(url);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw) == FALSE) {
      const linux_os::ErrorHandle error(raw);
      return fail(linux_os::message_of(error.get()));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_default_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace kiln::platform
