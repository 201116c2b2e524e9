/*
 * Tests the tray setup and window-event handler from the zt namespace through a RuntimeFixture
 * backed by a recording platform, next to parser tests for kiln accelerators and menus. Each Tray
 * test gets a new fixture built from host_parts and the generated context, so setup has already
 * run and registered its icon before the test body starts. Tests then send tray icon, menu and
 * window-close events and compare the recorded window steps, the quit status and the tray spec
 * with the expected outcome. Failing steps and a missing tray are injected through fields of the
 * recording window and platform.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/generated_context.hpp"
#include "kiln/fatal.hpp"
#include "kiln/menu.hpp"
#include "support/runtime_fixture.hpp"
#include "tray.hpp"
#include "window_events.hpp"

namespace {

using kiln::MouseButton;
using kiln::MouseButtonState;
using kiln::TrayIconEventKind;
using kiln::testing::RecordingPlatform;
using kiln::testing::RuntimeFixture;

// Pairs the tray setup with the window-event handler, the two parts the Tray tests and the
// missing-icon test start the runtime with; the duplicate-id test passes empty parts instead.
kiln::BuilderParts host_parts() {
  kiln::BuilderParts parts;
  parts.setup = zt::setup_tray;
  parts.window_event_handlers.push_back(zt::handle_window_event);
  return parts;
}

// The cases expect modifiers matched in any case and under aliases (Ctrl or control, Meta for
// super), and the key turned into its key name: Q to q, PageDown to Page_Down, Enter to Return.
TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    bool control, shift, alt, super;
    const char* key;
  };
  const Case cases[] = {
      {"Q", false, false, false, false, "q"},
      {"Ctrl+Q", true, false, false, false, "q"},
      {"control+shift+alt+super+7", true, true, true, true, "7"},
      {"Meta+F12", false, false, false, true, "F12"},
      {"Shift+PageDown", false, true, false, false, "Page_Down"},
      {"Alt+Enter", false, false, true, false, "Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = kiln::Accelerator::parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->control, c.control);
    EXPECT_EQ(parsed->shift, c.shift);
    EXPECT_EQ(parsed->alt, c.alt);
    EXPECT_EQ(parsed->super, c.super);
    EXPECT_EQ(parsed->key, c.key);
  }
}

// Each message quotes the whole input, then the first problem found; F0 and F25 fall outside the
// accepted function keys, and a two-letter key is not one key.
TEST(Accelerator, RefusesWhatItCannotShow) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid accelerator \"\": no key"},
      {"Ctrl+", "invalid accelerator \"Ctrl+\": no key"},
      {"Hyper+Q", "invalid accelerator \"Hyper+Q\": unknown modifier \"Hyper\""},
      {"Ctrl+Ctrl+Q", "invalid accelerator \"Ctrl+Ctrl+Q\": modifier \"Ctrl\" given twice"},
      {"Ctrl+F0", "invalid accelerator \"Ctrl+F0\": unknown key \"F0\""},
      {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\""},
      {"Ctrl+QQ", "invalid accelerator \"Ctrl+QQ\": unknown key \"QQ\""},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = kiln::Accelerator::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, error);
  }
}

// The accelerator is parsed when the item is created, so its error comes from MenuItem::create;
// ids must be unique within a menu, and an empty menu is allowed.
TEST(Menu, RefusesItemsItCouldNotTellApart) {
  EXPECT_EQ(kiln::MenuItem::create("", "Nameless", true, std::nullopt).error().message, "a menu item needs an id");
  EXPECT_EQ(kiln::MenuItem::create("quit", "Quit", true, "Ctrl+Nope").error().message,
            "invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\"");
  const kiln::MenuItem quit{.id = "quit", .text = "Quit", .enabled = true, .accelerator = std::nullopt};
  EXPECT_EQ(kiln::Menu::create({quit, quit}).error().message, "menu item id \"quit\" is used twice");
  EXPECT_TRUE(kiln::Menu::create({}));
}

class Tray : public ::testing::Test {
 protected:
  // The optional prepare callback gets the recording platform before setup asks it for a tray,
  // which is how TrayUnavailable makes tray creation fail.
  explicit Tray(const std::function<void(RecordingPlatform&)>& prepare = nullptr)
      : fixture_(host_parts(), zt::generated_context(), prepare) {}

  kiln::testing::RecordingTray& tray() {
    // Setup is expected to have created exactly one tray icon.
    EXPECT_EQ(fixture_.platform().trays.size(), 1u);
    return *fixture_.platform().trays.front();
  }
  kiln::testing::RecordingWindow& window() { return fixture_.window("main"); }

  RuntimeFixture fixture_;
};

TEST_F(Tray, SetupPutsTheIconWithItsOneItemMenuInTheTray) {
  // menu_on_left_click is off, leaving the left button to the icon event that brings up the
  // window.
  const auto& spec = tray().spec;
  EXPECT_EQ(spec.id, "main");
  EXPECT_FALSE(spec.menu_on_left_click);
  ASSERT_EQ(spec.menu.size(), 1u);
  EXPECT_EQ(spec.menu[0].id, "quit");
  EXPECT_EQ(spec.menu[0].text, "Quit Zelk Trelvo");
  EXPECT_TRUE(spec.menu[0].enabled);
  EXPECT_FALSE(spec.menu[0].accelerator);
  // A copy of the default window icon, pixel for pixel.
  const auto& icon = *fixture_.runtime().context().default_window_icon;
  EXPECT_EQ(spec.image.width, 16u);
  EXPECT_EQ(spec.image.height, 16u);
  ASSERT_EQ(spec.image.rgba.size(), icon.rgba.size());
  // Different buffers with equal bytes show the tray holds its own copy of the icon, not a view
  // into the context's image.
  EXPECT_NE(spec.image.rgba.data(), icon.rgba.data());
  EXPECT_EQ(std::memcmp(spec.image.rgba.data(), icon.rgba.data(), icon.rgba.size()), 0);
}

TEST_F(Tray, OnlyALeftButtonPressShowsAndFocusesTheWindow) {
  struct Case {
    TrayIconEventKind kind;
    MouseButton button;
    MouseButtonState state;
    bool shows;
  };
  // Only the first case shows the window; a release, other buttons, a double click and hover
  // events leave it untouched.
  const Case cases[] = {
      {TrayIconEventKind::click, MouseButton::left, MouseButtonState::down, true},
      {TrayIconEventKind::click, MouseButton::left, MouseButtonState::up, false},
      {TrayIconEventKind::click, MouseButton::right, MouseButtonState::down, false},
      {TrayIconEventKind::click, MouseButton::middle, MouseButtonState::down, false},
      {TrayIconEventKind::double_click, MouseButton::left, MouseButtonState::down, false},
      {TrayIconEventKind::enter, MouseButton::left, MouseButtonState::down, false},
      {TrayIconEventKind::move, MouseButton::left, MouseButtonState::down, false},
      {TrayIconEventKind::leave, MouseButton::left, MouseButtonState::down, false},
  };
  for (const auto& c : cases) {
    // Packs kind, button and state into one traced number, e.g. kind 1, button 2, state 0 traces
    // as 120; this stays readable only while button and state are below 10.
    SCOPED_TRACE(static_cast<int>(c.kind) * 100 + static_cast<int>(c.button) * 10 + static_cast<int>(c.state));
    // The same window serves every case, so its steps are cleared to check each event alone.
    window().steps.clear();
    tray().delegate.icon_event({.kind = c.kind, .button = c.button, .state = c.state, .id = "main",
                                .position = {}, .rect = {}});
    const std::vector<std::string> shown{"show", "set_focus"};
    EXPECT_EQ(window().steps, c.shows ? shown : std::vector<std::string>());
  }
}

TEST_F(Tray, AFailedShowStillFocusesTheWindow) {
  // Focusing is still expected after the failed show, so a show failure must not stop the handler.
  window().fail_step = "show";
  tray().delegate.icon_event({.kind = TrayIconEventKind::click, .button = MouseButton::left,
                              .state = MouseButtonState::down, .id = "main", .position = {}, .rect = {}});
  EXPECT_EQ(window().steps, (std::vector<std::string>{"show", "set_focus"}));
}

TEST_F(Tray, OnlyTheExactIdQuitEndsTheProgramWithStatus0) {
  // These differ from the quit id by case, a trailing space, a missing letter, emptiness, or by
  // being the tray id.
  for (const char* other : {"Quit", "quit ", "qui", "", "main"}) {
    tray().delegate.menu_event(other);
    EXPECT_FALSE(fixture_.platform().quit_status) << other;
  }
  tray().delegate.menu_event("quit");
  EXPECT_EQ(fixture_.platform().quit_status, 0);
}

TEST_F(Tray, ACloseRequestHidesTheWindowAndKeepsIt) {
  // Sent default-constructed as the close request; the runtime must still return the same window
  // object afterwards.
  kiln::WindowEvent close;
  fixture_.runtime().window_event("main", close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_EQ(window().steps, (std::vector<std::string>{"hide"}));
  EXPECT_EQ(fixture_.runtime().window("main"), &window());
  EXPECT_FALSE(fixture_.platform().quit_status);
}

TEST_F(Tray, AFailedHideOnACloseRequestIsAFatalStop) {
  window().fail_step = "hide";
  kiln::WindowEvent close;
  // Inside this scope the test expects a fatal stop to arrive as a thrown kiln::FatalError.
  kiln::FatalStopScope scope;
  try {
    fixture_.runtime().window_event("main", close);
    FAIL() << "no fatal stop";
  } catch (const kiln::FatalError& stop) {
    EXPECT_EQ(stop.what, "unexpected error");
    EXPECT_EQ(stop.error, "hide failed");
  }
}

class TrayUnavailable : public Tray {
 protected:
  // No icon gets registered, and setup must carry on without ending the program.
  TrayUnavailable() : Tray([](RecordingPlatform& p) { p.tray_failure = "no tray to show the icon in"; }) {}
};

TEST_F(TrayUnavailable, TheProgramRunsOnWithoutAnIconAndClosingStillHides) {
  EXPECT_TRUE(fixture_.platform().trays.empty());
  EXPECT_FALSE(fixture_.platform().quit_status);
  kiln::WindowEvent close;
  fixture_.runtime().window_event("main", close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_EQ(window().steps, (std::vector<std::string>{"hide"}));
}

TEST(TraySetup, WithoutADefaultWindowIconIsAFatalStop) {
  // Removing the default icon makes setup fail while the fixture is being constructed, so the
  // constructor itself raises the fatal stop.
  auto context = zt::generated_context();
  context.default_window_icon.reset();
  kiln::FatalStopScope scope;
  try {
    RuntimeFixture fixture(host_parts(), std::move(context));
    FAIL() << "no fatal stop";
  } catch (const kiln::FatalError& stop) {
    EXPECT_EQ(stop.what, "expected value missing");
  }
}

TEST(TrayIcons, TwoWithOneIdAreRefused) {
  // Empty builder parts keep the host setup from running, so no icon with id main exists before
  // the first build.
  RuntimeFixture fixture({}, zt::generated_context());
  auto& app = fixture.runtime().app();
  const auto build = [&] {
    kiln::TrayIconBuilder builder("main");
    builder.icon(kiln::Image::copy_of(*app.context().default_window_icon));
    return std::move(builder).build(app);
  };
  EXPECT_TRUE(build());
  EXPECT_EQ(build().error().message, "a tray icon with id main exists already");
  // A new id passes the duplicate check and then fails for lacking an image.
  EXPECT_EQ(kiln::TrayIconBuilder("other").build(app).error().message,
            "a tray icon needs an RGBA image of width x height x 4 bytes");
}

}  // namespace
