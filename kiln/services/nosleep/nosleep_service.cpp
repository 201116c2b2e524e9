#include "nosleep/nosleep_service.hpp"

#include <future>
#include <string>
#include <utility>

#include "kiln/app.hpp"

namespace kiln {
namespace {

struct BlockArgs {
  std::string noSleepType;
};
KILN_ARGS(BlockArgs, noSleepType)

}  // namespace

// The kinds name what must stay awake. Here the system maps to "no suspend"
// (portal flag 4, login manager "sleep") and the display to "no idle" (flag 8,
// "idle"), which also keeps the screen from dimming.
Result<platform::SleepRequest> sleep_request_for(std::string_view no_sleep_type) {
  const auto keeping = [](bool system, bool display) {
    platform::SleepRequest request;
    request.system = system;
    request.display = display;
    return request;
  };
  if (no_sleep_type == "PreventUserIdleSystemSleep") return keeping(true, false);
  if (no_sleep_type == "PreventUserIdleDisplaySleep") return keeping(false, true);
  if (no_sleep_type == "PreventUserIdleSystemSleepAndDisplaySleep") return keeping(true, true);
  return fail("unknown noSleepType \"" + std::string(no_sleep_type) +
              "\"; known are PreventUserIdleSystemSleep, PreventUserIdleDisplaySleep and "
              "PreventUserIdleSystemSleepAndDisplaySleep");
}

NoSleepService::NoSleepService(SleepInhibitorFactory factory) : factory_(std::move(factory)) {
  commands()
      .on_deferred<BlockArgs>("block", [this](Call& call, BlockArgs args) { block(call, args.noSleepType); })
      .on_deferred("unblock", [this](Call& call, NoArgs) {
        worker_.post([this, responder = call.responder] {
          held_.reset();
          responder.resolve(nullptr);
        });
      });
}

void NoSleepService::block(Call& call, std::string_view no_sleep_type) {
  auto request = sleep_request_for(no_sleep_type);
  if (!request) return call.responder.reject(std::move(request).error().message);
  const AppContext& context = call.app.context();
  request->who = context.settings.product_name.value_or(context.package.name);
  request->why = "The application asked to keep the system awake";
  worker_.post([this, responder = call.responder, request = std::move(*request)] {
    if (!inhibitor_) inhibitor_ = factory_();
    auto lock = inhibitor_->inhibit(request);
    // The new inhibition is in place before the old one ends; a failed block
    // leaves the old one held.
    if (!lock) return responder.reject(std::move(lock).error().message);
    held_ = std::move(*lock);
    responder.resolve(nullptr);
  });
}

void NoSleepService::on_exit(App&, int) {
  // After whatever block is still on its way, so that one is released too.
  std::promise<void> released;
  worker_.post([this, &released] {
    held_.reset();
    released.set_value();
  });
  released.get_future().wait();
}

}  // namespace kiln
