#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/result.hpp"

namespace kiln {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// Window-system pixels: logical ones times the monitor's scale factor.
struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1;
};


// A window of the application, addressed by its label. All operations run on
// the main thread. Changes are asked of the window system at once; queries
// answer what is true now, a change not yet confirmed included.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<> set_inner_size(LogicalSize size) = 0;
  virtual Result<LogicalSize> inner_size() const = 0;
  virtual Result<LogicalSize> outer_size() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<> center() = 0;
  virtual Result<> set_resizable(bool on) = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<> set_decorations(bool on) = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<> set_focus() = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<> unminimize() = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<> toggle_maximize() = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_closable() const = 0;
  virtual Result<bool> is_enabled() const = 0;
  virtual Result<bool> is_maximizable() const = 0;
  virtual Result<bool> is_minimizable() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<Theme> theme() const = 0;

  // The displays, as seen from this window.
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  virtual Result<std::optional<Monitor>> monitor_from_point(double x, double y) const = 0;
  virtual Result<PhysicalPosition> cursor_position() const = 0;
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, resized, moved, scale_factor_changed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::close_requested;
  // Set by a close-request handler to keep the window.
  bool prevent_close = false;
  PhysicalSize size;          // resized: the new inner size
  PhysicalPosition position;  // moved: the new outer position
  double scale_factor = 1;    // scale_factor_changed: the new factor
};

}  // namespace kiln
