/*
 * An in-memory backend for tests: RecordingPlatform creates RecordingWindows keyed by label and
 * calls the stored delegate only when run is called. Each window mutator goes through step, which
 * appends a name to steps and can be forced to fail by setting fail_step, while getters return
 * stored state or fixed values such as a single 1920x1080 monitor. post runs a job at once, but
 * defer queues it until the test calls run_deferred, so tests decide when a loop turn happens.
 * Event deliveries are kept both whole and split into one JSON string per envelope.
 */
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kiln::testing {

// A window that records what was asked of it, for tests without a display.
class RecordingWindow final : public platform::PlatformWindow {
 public:
  // Copies the initial state out of spec.settings, which is dereferenced without a check and so
  // must be set.
  explicit RecordingWindow(const platform::WindowSpec& spec)
      : label_(spec.settings->label),
        size_{spec.settings->width, spec.settings->height},
        resizable_(spec.settings->resizable),
        decorated_(spec.settings->decorations),
        visible_(spec.settings->visible),
        title_(spec.settings->title) {}

  // Names of mutating calls in call order, including calls that failed; getters add nothing.
  std::vector<std::string> steps;
  std::vector<std::string> events;  // envelopes delivered to the page
  // Matched as a prefix, so "set_resizable" fails both set_resizable on and off; empty means
  // nothing fails.
  std::string fail_step;            // this operation fails when named

  const std::string& label() const override { return label_; }
  Result<> set_inner_size(LogicalSize size) override {
    // For a size of 800 by 600 the recorded step is "set_inner_size 800x600".
    return step("set_inner_size " + std::to_string(size.width) + "x" + std::to_string(size.height),
                [&] { size_ = size; });
  }
  Result<LogicalSize> inner_size() const override { return size_; }
  Result<> center() override { return step("center", [] {}); }
  Result<> set_resizable(bool on) override {
    return step(on ? "set_resizable on" : "set_resizable off", [&] { resizable_ = on; });
  }
  Result<bool> is_resizable() const override { return resizable_; }
  Result<> set_decorations(bool on) override {
    return step(on ? "set_decorations on" : "set_decorations off", [&] { decorated_ = on; });
  }
  Result<bool> is_decorated() const override { return decorated_; }
  Result<> show() override { return step("show", [&] { visible_ = true; }); }
  Result<> hide() override { return step("hide", [&] { visible_ = false; }); }
  Result<bool> is_visible() const override { return visible_; }
  Result<> set_focus() override { return step("set_focus", [] {}); }
  Result<> unminimize() override { return step("unminimize", [] {}); }
  Result<bool> is_minimized() const override { return false; }
  Result<double> scale_factor() const override { return 1.0; }
  Result<std::string> title() const override { return title_; }
  Result<bool> is_maximized() const override { return maximized_; }
  Result<bool> is_fullscreen() const override { return false; }
  Result<bool> is_focused() const override { return true; }
  Result<LogicalSize> outer_size() const override { return size_; }
  Result<> toggle_maximize() override { return step("toggle_maximize", [&] { maximized_ = !maximized_; }); }
  Result<PhysicalPosition> inner_position() const override { return PhysicalPosition{40, 30}; }
  Result<PhysicalPosition> outer_position() const override { return PhysicalPosition{40, 30}; }
  Result<bool> is_closable() const override { return true; }
  Result<bool> is_enabled() const override { return true; }
  Result<bool> is_maximizable() const override { return true; }
  Result<bool> is_minimizable() const override { return true; }
  Result<Theme> theme() const override { return Theme::dark; }
  Result<std::optional<Monitor>> current_monitor() const override { return monitor(); }
  Result<std::optional<Monitor>> primary_monitor() const override { return monitor(); }
  Result<std::vector<Monitor>> available_monitors() const override { return std::vector<Monitor>{monitor()}; }
  Result<std::optional<Monitor>> monitor_from_point(double x, double y) const override {
    // The upper bounds are exclusive: (1919, 1079) finds the monitor, while (1920, 0) gets an
    // empty optional.
    if (x < 0 || y < 0 || x >= 1920 || y >= 1080) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor());
  }
  Result<PhysicalPosition> cursor_position() const override { return PhysicalPosition{5, 6}; }
  // Each element: the envelopes of one delivery, as the JSON array sent.
  void deliver_events(std::string_view envelopes) override {
    deliveries.emplace_back(envelopes);
    // Each element of the parsed array is re-dumped compactly into events; deliveries is appended
    // before parsing, so text that makes parse throw is still recorded there.
    for (const auto& envelope : nlohmann::json::parse(envelopes)) events.push_back(envelope.dump());
  }
  std::vector<std::string> deliveries;

 private:
  Result<> step(std::string name, const std::function<void()>& apply) {
    // The step is logged even when it fails, but apply runs only on success, so a failed call
    // leaves the window's state untouched.
    const bool failing = !fail_step.empty() && name.starts_with(fail_step);
    steps.push_back(name);
    if (failing) return fail(fail_step + " failed");
    apply();
    return {};
  }

  // The one monitor every monitor query reports; its 1920x1080 figures agree with the bounds
  // monitor_from_point checks.
  static Monitor monitor() { return Monitor{"screen", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1050}, 1.0}; }

  std::string label_;
  LogicalSize size_;
  bool resizable_;
  bool decorated_;
  bool visible_;
  bool maximized_ = false;
  std::string title_;
};

// Runs nothing by itself: tests call the delegate the way a backend would.
class RecordingPlatform final : public platform::Platform {
 public:
  // Only the pointer is kept, so the delegate must outlive the platform; run calls through it, so
  // init comes first.
  Result<> init(platform::Delegate& delegate) override {
    delegate_ = &delegate;
    return {};
  }
  // The map owns the window; the raw pointer returned stays usable until destroy_window erases its
  // label.
  Result<platform::PlatformWindow*> create_window(const platform::WindowSpec& spec) override {
    auto window = std::make_unique<RecordingWindow>(spec);
    auto* raw = window.get();
    windows.emplace(spec.settings->label, std::move(window));
    return raw;
  }
  void destroy_window(platform::PlatformWindow* window) override { windows.erase(window->label()); }
  int run() override {
    // loop_ready is called once and run returns straight away, with the status passed to quit if
    // it was called, else -1.
    delegate_->loop_ready();
    return quit_status.value_or(-1);
  }
  void quit(int status) override { quit_status = status; }
  // Runs the job synchronously on the calling thread.
  void post(std::function<void()> job) override { job(); }
  void defer(std::function<void()> job) override { deferred.push_back(std::move(job)); }
  // One turn of the loop: runs what was deferred until then.
  void run_deferred() {
    // Swapping the queue out first means jobs deferred while these run wait for the next turn
    // instead of running in this one.
    auto jobs = std::exchange(deferred, {});
    for (auto& job : jobs) job();
  }
  std::vector<std::function<void()>> deferred;

  platform::Delegate* delegate_ = nullptr;
  std::map<std::string, std::unique_ptr<RecordingWindow>> windows;
  std::optional<int> quit_status;
};

}  // namespace kiln::testing
