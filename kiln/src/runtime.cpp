/*
 * Runs the application: owns the builder parts, context and platform, open windows by label, event
 * listeners and a per-page outbox. build() must succeed before run(); the platform calls
 * loop_ready once its loop runs, then feeds in page calls, window events and asset requests. A
 * call is decoded and sent to the app's invoke handler or, for "plugin:" commands that pass the
 * authority check, to a named service. Events and callbacks are queued per page and delivered as
 * one JSON array per loop turn.
 */
#include "runtime.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "asset_serving.hpp"
#include "call_decoder.hpp"
#include "core/core_services.hpp"
#include "embedded_scripts.hpp"
#include "kiln/fatal.hpp"
#include "main_thread.hpp"

namespace kiln {
namespace {

std::string start_url(const WindowAddress& address) {
  if (const auto* path = std::get_if<AppPath>(&address)) {
    std::string url(platform::local_origin);
    // "index.html" and "/index.html" both become the local origin followed by "/index.html".
    if (path->path.empty() || path->path.front() != '/') url.push_back('/');
    return url + path->path;
  }
  return std::get<WebAddress>(address).serialize();
}

Result<Invocation> parse_call(platform::CallMessage& message) {
  auto decoded = decode_call(message.body);
  if (!decoded) return std::unexpected(decoded.error());
  // local holds only when the origin equals the local origin exactly; the responder wraps
  // message.call, which call() has already replaced with its flushing wrapper.
  return Invocation{.command = std::move(decoded->command),
                    .args = std::move(decoded->args),
                    .window_label = message.window_label,
                    .webview_label = message.webview_label,
                    .local = message.origin == platform::local_origin,
                    .page_url = message.page_url,
                    .responder = Responder(message.call)};
}

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace

Runtime::Runtime(BuilderParts parts, AppContext context, std::unique_ptr<platform::Platform> platform,
                 std::vector<std::string> args)
    : parts_(std::move(parts)),
      context_(std::move(context)),
      platform_(std::move(platform)),
      args_(std::move(args)),
      core_services_(core::make_core_services(*this)) {}

// Removes the poster build() installed, whose job closure holds this runtime.
Runtime::~Runtime() { detail::set_main_thread_poster(nullptr); }

// Services are set up in registration order and the first failure stops the build; the main-thread
// poster is installed only after the platform has initialised.
Result<> Runtime::build() {
  for (auto& registration : parts_.services) {
    if (auto done = registration.service->setup(app_); !done)
      return fail("service " + registration.name + ": " + done.error().message);
  }
  if (context_.assets) context_.assets->setup();
  if (auto connected = platform_->init(*this); !connected) return connected;
  detail::set_main_thread_poster([this](std::function<void()> job) { platform_->post(std::move(job)); });
  return {};
}

int Runtime::run() {
  const int status = platform_->run();
  for (auto& registration : parts_.services) registration.service->on_exit(app_, status);
  return status;
}

void Runtime::loop_ready() {
  // Only windows marked create are opened; the setup hook runs after them and finds them in place.
  for (const auto& settings : context_.settings.app.windows) {
    if (!settings.create) continue;
    if (auto created = create_window(settings); !created)
      fatal_stop("Failed to setup app", "error creating window " + settings.label + ": " + created.error().message);
  }
  if (parts_.setup) {
    if (auto done = parts_.setup(app_); !done)
      fatal_stop("Failed to setup app", "error encountered during setup hook: " + done.error().message);
  }
}

Result<> Runtime::create_window(const WindowSettings& settings) {
  // Labels must be unique: listeners and the outbox are keyed by them too.
  if (windows_.contains(settings.label)) return fail("a window labelled " + settings.label + " exists already");
  platform::WindowSpec spec{.settings = &settings,
                            .start_url = start_url(settings.url),
                            .icon = context_.default_window_icon,
                            .bridge_script = std::string(detail::page_bridge_script())};
  auto window = platform_->create_window(spec);
  if (!window) return std::unexpected(window.error());
  windows_.emplace(settings.label, *window);
  return {};
}

Window* Runtime::window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::string> Runtime::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Service* Runtime::service(std::string_view name) {
  // Core services are searched first, so a registered service sharing a core name is never
  // reached.
  auto core = std::ranges::find(core_services_, name, &Builder::Registration::name);
  if (core != core_services_.end()) return core->service.get();
  auto found = std::ranges::find(parts_.services, name, &Builder::Registration::name);
  return found == parts_.services.end() ? nullptr : found->service.get();
}

void Runtime::window_event(std::string_view label, WindowEvent& event) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // Handlers run before the close is decided, so any of them may set prevent_close.
  for (auto& handler : parts_.window_event_handlers) handler(app_, *found->second, event);
  if (event.kind == WindowEventKind::close_requested && !event.prevent_close) {
    platform::PlatformWindow* window = found->second;
    // The window leaves the map before it is destroyed, taking its listeners and queued messages
    // with it; closing the last one exits with status 0.
    windows_.erase(found);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == label; });
    if (auto queued = outbox_.find(label); queued != outbox_.end()) outbox_.erase(queued);
    platform_->destroy_window(window);
    if (windows_.empty()) exit(0);
  }
}

void Runtime::call(platform::CallMessage message) {
  // Events a command emits reach the page before its answer does.
  message.call = std::make_shared<PendingCall>(
      [alive = std::weak_ptr<Runtime*>(alive_), outer = message.call](bool ok, std::string text) {
        // Flushes only while the runtime lives and on the main thread; the outer call is settled
        // either way.
        if (auto runtime = alive.lock(); runtime && detail::on_main_thread()) (*runtime)->flush_outbox();
        outer->settle(ok, std::move(text));
      });
  auto call = parse_call(message);
  if (!call) {
    message.call->settle(false, call.error().message);
    return;
  }
  try {
    dispatch(*call);
  } catch (const std::exception& error) {
    // A command that throws is rejected with the exception's message.
    call->responder.reject(error.what());
  }
}

void Runtime::dispatch(Invocation& call) {
  constexpr std::string_view prefix = "plugin:";
  if (!call.command.starts_with(prefix)) {
    // Commands without the prefix go to the app's invoke handler; none, or one returning false,
    // means not found.
    if (!parts_.invoke_handler || !parts_.invoke_handler(app_, call)) call.responder.reject(not_found(call.command));
    return;
  }
  if (auto granted = context_.authority.test(call.command, call.origin()); !granted) {
    call.responder.reject(granted.error().message);
    return;
  }
  const std::string_view rest = std::string_view(call.command).substr(prefix.size());
  const auto bar = rest.find('|');
  // "plugin:fs|read" names service "fs" and command "read"; without a "|" the target stays null
  // and the || stops before rest.substr(bar + 1).
  Service* target = bar == std::string_view::npos ? nullptr : service(rest.substr(0, bar));
  if (target == nullptr || !target->invoke(app_, rest.substr(bar + 1), call))
    call.responder.reject(not_found(call.command));
}

void Runtime::page_committed(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
  // What was queued for the old document is not the new one's.
  if (auto queued = outbox_.find(webview_label); queued != outbox_.end()) outbox_.erase(queued);
}

platform::AssetResponse Runtime::asset(std::string_view, std::string_view url) {
  const auto& security = context_.settings.app.security;
  // No configured policy is passed as an empty view; modify is off only when the dangerous flag is
  // set.
  const ServingPolicy policy{.csp = security.csp ? std::string_view(*security.csp) : std::string_view(),
                             .modify = !security.dangerous_disable_asset_csp_modification};
  return serve_asset(context_.assets.get(), policy, url);
}

Result<> Runtime::emit(std::string_view event, const nlohmann::json& payload) { return emit_to({}, event, payload); }

// An empty label reaches every page.
Result<> Runtime::emit_to(std::string_view webview_label, std::string_view event, const nlohmann::json& payload) {
  // Written once for all listeners; each envelope only adds ids around it.
  std::string payload_text;
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    if (!webview_label.empty() && listener.webview_label != webview_label) continue;
    // Only pages whose label is still an open window get the event.
    if (!windows_.contains(listener.webview_label)) continue;
    // Serialised once, at the first matching listener; invalid UTF-8 in strings is replaced
    // instead of throwing.
    if (payload_text.empty()) payload_text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Dumping the name through JSON escapes it; an envelope reads like
    // {"event":"tick","id":3,"handler":7,"payload":{}}.
    const nlohmann::json name(listener.event);
    queue_envelope(listener.webview_label, R"({"event":)" + name.dump() + R"(,"id":)" + std::to_string(listener.id) +
                                               R"(,"handler":)" + std::to_string(listener.handler) +
                                               R"(,"payload":)" + payload_text + "}");
  }
  return {};
}

void Runtime::call_back(std::string_view webview_label, std::uint64_t handler, const nlohmann::json& message) {
  if (!windows_.contains(webview_label)) return;
  queue_envelope(std::string(webview_label),
                 R"({"handler":)" + std::to_string(handler) + R"(,"payload":)" +
                     message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}");
}

// Everything sent to a page within one loop turn reaches it in one script
// call: a burst of events costs the page one hop, not one per listener.
void Runtime::queue_envelope(const std::string& webview_label, std::string envelope) {
  auto& queued = outbox_[webview_label];
  // The first envelope opens the array and later ones add a comma; flush_outbox closes it, so "A"
  // then "B" become "[A,B]".
  queued.push_back(queued.empty() ? '[' : ',');
  queued += envelope;
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  platform_->defer([this] { flush_outbox(); });
}

void Runtime::flush_outbox() {
  // The flag is cleared and the outbox swapped out first, so anything queued during delivery
  // starts a new batch with its own flush.
  flush_scheduled_ = false;
  auto outbox = std::exchange(outbox_, {});
  for (auto& [label, envelopes] : outbox) {
    auto found = windows_.find(label);
    if (found == windows_.end()) continue;
    envelopes.push_back(']');
    found->second->deliver_events(envelopes);
  }
}

Result<std::uint64_t> Runtime::add_listener(std::string event, std::string webview_label, std::uint64_t handler) {
  const auto held = std::ranges::count(listeners_, webview_label, &Listener::webview_label);
  // The cap counts listeners per page label, so one page cannot grow the list without bound.
  if (held >= static_cast<std::ptrdiff_t>(max_listeners_per_page))
    return fail("too many listeners: a page may hold at most " + std::to_string(max_listeners_per_page));
  const auto id = next_listener_id_++;
  listeners_.push_back({id, std::move(event), std::move(webview_label), handler});
  return id;
}

void Runtime::remove_listener(std::string_view webview_label, std::uint64_t id) {
  // Both id and label must match, so a page cannot remove another page's listener.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.webview_label == webview_label; });
}

void Runtime::exit(int status) {
  // Later calls, a restart included, are ignored once an exit is under way.
  if (exiting_) return;
  exiting_ = true;
  platform_->quit(status);
}

void Runtime::restart() {
  if (exiting_) return;
  restart_ = true;
  exit(0);
}

void Runtime::post(std::function<void()> job) { platform_->post(std::move(job)); }

}  // namespace kiln
