// What a window reports between asking the window system for a change and
// its confirmation, and which of its notices become window events.
#include <gtest/gtest.h>

#include "platform/window_tracker.hpp"

namespace {

using kiln::WindowEventKind;
using kiln::platform::WindowTracker;
using Size = WindowTracker::Size;

TEST(WindowTracker, AskedSizeIsAnsweredUntilTheWindowSystemConfirmsIt) {
  WindowTracker tracker({1200, 650}, 1);
  tracker.configured({1200, 670}, {40, 65});
  tracker.size_asked({1200, 700}, {1200, 670});
  EXPECT_EQ(tracker.pending_size(), (Size{1200, 700}));
  // A notice that still has the old size is a move, not the answer.
  tracker.configured({1200, 670}, {40, 50});
  EXPECT_EQ(tracker.pending_size(), (Size{1200, 700}));
  const auto events = tracker.configured({1200, 700}, {40, 50});
  EXPECT_FALSE(tracker.pending_size());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WindowEventKind::resized);
  EXPECT_EQ(events[0].size.width, 1200);
  EXPECT_EQ(events[0].size.height, 700);
}

TEST(WindowTracker, AnotherSizeThanAskedIsTheWindowSystemsAnswer) {
  WindowTracker tracker({800, 600}, 1);
  tracker.configured({800, 600}, {0, 0});
  tracker.size_asked({300, 200}, {800, 600});
  tracker.size_asked({400, 250}, {300, 200});  // asked again before any answer
  const auto events = tracker.configured({480, 320}, {0, 0});  // held to a minimum size
  EXPECT_FALSE(tracker.pending_size());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].size.width, 480);
}

TEST(WindowTracker, MovesFocusAndScaleAreReportedWhenTheyChange) {
  WindowTracker tracker({640, 400}, 1);
  // The first placement is where the window starts, not a move; its size is
  // the one it was made with.
  EXPECT_TRUE(tracker.configured({640, 400}, {10, 20}).empty());
  EXPECT_TRUE(tracker.configured({640, 400}, {10, 20}).empty());
  const auto moved = tracker.configured({640, 400}, {50, 60});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].kind, WindowEventKind::moved);
  EXPECT_EQ(moved[0].position.x, 50);
  EXPECT_EQ(moved[0].position.y, 60);

  EXPECT_EQ(tracker.focus_changed(true)->kind, WindowEventKind::focused);
  EXPECT_FALSE(tracker.focus_changed(true));
  EXPECT_EQ(tracker.focus_changed(false)->kind, WindowEventKind::unfocused);

  EXPECT_FALSE(tracker.scale_changed(1));
  const auto scaled = tracker.scale_changed(2);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->kind, WindowEventKind::scale_factor_changed);
  EXPECT_EQ(scaled->scale_factor, 2);
  // Sizes in events are window-system pixels.
  const auto resized = tracker.configured({700, 400}, {50, 60});
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0].size.width, 1400);
  EXPECT_EQ(resized[0].size.height, 800);
}

}  // namespace
