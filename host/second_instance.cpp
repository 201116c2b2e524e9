/*
 * Handles a second start of the program. It passes the arguments to a registered deep-link
 * service, prints the package name, the quoted argument list and the working directory on one
 * line, and brings the "main" window forward. Each argument is repaired to valid UTF-8, decoded
 * code point by code point, and escaped where a character would not print.
 */
#include "second_instance.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <utility>

#include "deep_link/deep_link_service.hpp"
#include "kiln/utf8.hpp"

namespace zt {
namespace {

// Controls, and the invisible format and separator characters that would
// change how the line reads (bidirectional overrides among them).
bool prints(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 12> hidden{{
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E},
      {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
      {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF},
  }};
  for (const auto& [first, last] : hidden)
    if (c >= first && c <= last) return false;
  return true;
}

// `text` is valid UTF-8: one code point from `i` on.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  // Example: the bytes C3 A9 give lead 0xC3, so extra is 1, c starts as 0xC3 & 0x1F = 0x03, and
  // one continuation byte makes (0x03 << 6) | 0x29 = 0xE9.
  const std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (std::size_t n = 0; n < extra; ++n) c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return c;
}

void append_quoted(std::string& out, std::string_view raw) {
  // Repairing first gives next_code_point the valid UTF-8 it requires.
  const std::string text = kiln::repair_utf8(raw);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (prints(c)) {
      out.append(text, start, i - start);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    }
  }
  out += '"';
}

}  // namespace

std::string argument_list_form(std::span<const std::string> args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, args[i]);
  }
  return out + "]";
}

void handle_second_instance(kiln::App& app, std::span<const std::string> args, const std::string& cwd) {
  // The deep-link service is used only if one is registered under "deep-link" and has that type.
  if (auto* deep_link = dynamic_cast<kiln::DeepLinkService*>(app.service("deep-link"))) deep_link->handle(app, args);
  std::cout << app.context().package.name << ", " << argument_list_form(args) << ", " << cwd << '\n' << std::flush;
  if (kiln::Window* window = app.window("main")) {
    // Each step is tried whatever the one before did.
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
}

}  // namespace zt
