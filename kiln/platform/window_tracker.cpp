#include "platform/window_tracker.hpp"

#include <cmath>

namespace kiln::platform {
namespace {

WindowEvent event_of(WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

}  // namespace

void WindowTracker::size_asked(Size asked, Size current) {
  // A second ask before the first was confirmed still starts from the
  // confirmed size.
  if (!pending_) pending_from_ = current;
  pending_ = asked;
}

std::vector<WindowEvent> WindowTracker::configured(Size size, PhysicalPosition outer) {
  // Any other size than the one before the ask is the window system's answer
  // to it, even when it is not the size asked for (limits, a window manager);
  // a notice with the old size is only a move.
  if (pending_ && (size == *pending_ || size != pending_from_)) pending_.reset();

  std::vector<WindowEvent> events;
  if (size != size_) {
    size_ = size;
    WindowEvent event = event_of(WindowEventKind::resized);
    event.size = {static_cast<int>(std::lround(size.width * scale_)),
                  static_cast<int>(std::lround(size.height * scale_))};
    events.push_back(event);
  }
  if (position_ && (position_->x != outer.x || position_->y != outer.y)) {
    WindowEvent event = event_of(WindowEventKind::moved);
    event.position = outer;
    events.push_back(event);
  }
  position_ = outer;
  return events;
}

std::optional<WindowEvent> WindowTracker::focus_changed(bool focused) {
  if (focused == focused_) return std::nullopt;
  focused_ = focused;
  return event_of(focused ? WindowEventKind::focused : WindowEventKind::unfocused);
}

std::optional<WindowEvent> WindowTracker::scale_changed(double scale) {
  if (scale == scale_) return std::nullopt;
  scale_ = scale;
  WindowEvent event = event_of(WindowEventKind::scale_factor_changed);
  event.scale_factor = scale;
  return event;
}

}  // namespace kiln::platform
