#pragma once

#include <optional>
#include <vector>

#include "kiln/window.hpp"

namespace kiln::platform {

// What the window system last confirmed of one window, and the size asked of
// it since. The backend hands it the window system's notices and passes on
// the events it returns; nothing here touches the window system.
class WindowTracker {
 public:
  struct Size {
    int width = 0;  // logical pixels
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  WindowTracker(Size created, double scale) : size_(created), scale_(scale) {}

  // A resize asked of the window system while the window is `current`.
  void size_asked(Size asked, Size current);
  // The size asked for, until the window system confirms it or settles on
  // another size: size queries answer it meanwhile.
  std::optional<Size> pending_size() const { return pending_; }

  // The window system reports the window's inner size and outer position.
  std::vector<WindowEvent> configured(Size size, PhysicalPosition outer);
  std::optional<WindowEvent> focus_changed(bool focused);
  std::optional<WindowEvent> scale_changed(double scale);

 private:
  Size size_;
  std::optional<PhysicalPosition> position_;  // unknown until first placed
  bool focused_ = false;
  double scale_;
  std::optional<Size> pending_;
  Size pending_from_;
};

}  // namespace kiln::platform
