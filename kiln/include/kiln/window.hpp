#pragma once

#include <string>

#include "kiln/result.hpp"

namespace kiln {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// A window of the application, addressed by its label. All operations run on
// the main thread and take effect before they return.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<> set_inner_size(LogicalSize size) = 0;
  virtual Result<LogicalSize> inner_size() const = 0;
  virtual Result<> center() = 0;
  virtual Result<> set_resizable(bool on) = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<> set_decorations(bool on) = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<> set_focus() = 0;
  virtual Result<> unminimize() = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<LogicalSize> outer_size() const = 0;
  virtual Result<> toggle_maximize() = 0;
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, resized, moved };

struct WindowEvent {
  WindowEventKind kind;
  // Set by a close-request handler to keep the window.
  bool prevent_close = false;
};

}  // namespace kiln
