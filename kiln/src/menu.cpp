/*
 * Turns accelerator text such as "Ctrl+Shift+P" into modifier flags and an X11 key name, and
 * checks menu items and menus before they are built. MenuItem::create parses its accelerator
 * through Accelerator::parse, which hands the last part to key_name; Menu::create then refuses an
 * empty or repeated id across all items. Every failure is a Result error whose message quotes the
 * offending text.
 */
#include "kiln/menu.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>
#include <utility>

namespace kiln {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct NamedKey {
  std::string_view name;  // lower case, as written
  std::string_view key;   // X11 key name
};

constexpr std::array named_keys{
    NamedKey{"space", "space"},       NamedKey{"tab", "Tab"},           NamedKey{"enter", "Return"},
    NamedKey{"return", "Return"},     NamedKey{"escape", "Escape"},     NamedKey{"esc", "Escape"},
    NamedKey{"backspace", "BackSpace"}, NamedKey{"delete", "Delete"},   NamedKey{"insert", "Insert"},
    NamedKey{"home", "Home"},         NamedKey{"end", "End"},           NamedKey{"pageup", "Page_Up"},
    NamedKey{"pagedown", "Page_Down"}, NamedKey{"up", "Up"},            NamedKey{"down", "Down"},
    NamedKey{"left", "Left"},         NamedKey{"right", "Right"},       NamedKey{"plus", "plus"},
    NamedKey{"minus", "minus"},
};

// A single letter or digit keeps its character in lower case; "f1" to "f24" become "F1" to "F24",
// while "f0", "f25" and a leading zero as in "f05" are refused; other names are looked up in
// named_keys without regard to case. A lone "f" takes the first branch and stays "f".
std::optional<std::string> key_name(std::string_view written) {
  if (written.size() == 1 && std::isalnum(static_cast<unsigned char>(written[0])))
    return lower(written);
  const std::string name = lower(written);
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::ranges::all_of(name.substr(1), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
  }
  for (const auto& named : named_keys)
    if (named.name == name) return std::string(named.key);
  return std::nullopt;
}

}  // namespace

Result<Accelerator> Accelerator::parse(std::string_view text) {
  const auto refuse = [&](std::string_view why) {
    return fail("invalid accelerator \"" + std::string(text) + "\": " + std::string(why));
  };
  std::vector<std::string_view> parts;
  // Splits at every "+", so "Ctrl++" gives "Ctrl", "" and "": the empty middle part is an unknown
  // modifier, and the plus key must be written "plus".
  for (std::size_t start = 0;;) {
    const auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator accelerator;
  // Every part but the last is a modifier; "ctrl" and "control" share one flag, so
  // "ctrl+control+x" is refused as given twice.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string modifier = lower(parts[i]);
    bool* flag = modifier == "ctrl" || modifier == "control" ? &accelerator.control
                 : modifier == "shift"                       ? &accelerator.shift
                 : modifier == "alt"                         ? &accelerator.alt
                 : modifier == "super" || modifier == "meta" ? &accelerator.super
                                                             : nullptr;
    if (flag == nullptr) return refuse("unknown modifier \"" + std::string(parts[i]) + "\"");
    if (*flag) return refuse("modifier \"" + std::string(parts[i]) + "\" given twice");
    *flag = true;
  }
  // Empty text, or text ending in "+", leaves an empty last part.
  if (parts.back().empty()) return refuse("no key");
  auto key = key_name(parts.back());
  if (!key) return refuse("unknown key \"" + std::string(parts.back()) + "\"");
  accelerator.key = std::move(*key);
  return accelerator;
}

Result<MenuItem> MenuItem::create(std::string id, std::string text, bool enabled,
                                  std::optional<std::string_view> accelerator) {
  if (id.empty()) return fail("a menu item needs an id");
  MenuItem item{.id = std::move(id), .text = std::move(text), .enabled = enabled, .accelerator = std::nullopt};
  if (accelerator) {
    auto parsed = Accelerator::parse(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    item.accelerator = std::move(*parsed);
  }
  return item;
}

Result<Menu> Menu::create(std::vector<MenuItem> items) {
  // The views point into the items' ids; the set is gone before items is moved.
  std::set<std::string_view> ids;
  for (const auto& item : items) {
    if (item.id.empty()) return fail("a menu item needs an id");
    // A menu event names the item by its id alone.
    if (!ids.insert(item.id).second) return fail("menu item id \"" + item.id + "\" is used twice");
  }
  return Menu(std::move(items));
}

}  // namespace kiln
