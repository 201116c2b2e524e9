#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln/result.hpp"

namespace kiln {

// A keyboard shortcut shown beside a menu item, e.g. "Ctrl+Shift+Q".
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // the key's X11 key name: "q", "F5", "Return", "Page_Up"...

  // Modifiers (Ctrl, Control, Shift, Alt, Super, Meta), then one key, joined
  // by "+"; case does not matter.
  static Result<Accelerator> parse(std::string_view text);
};

struct MenuItem {
  std::string id;  // what a menu event reports when the item is chosen
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;

  static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                 std::optional<std::string_view> accelerator);
};

// A flat menu of items with distinct ids.
class Menu {
 public:
  static Result<Menu> create(std::vector<MenuItem> items);
  const std::vector<MenuItem>& items() const { return items_; }

 private:
  explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}
  std::vector<MenuItem> items_;
};

}  // namespace kiln
