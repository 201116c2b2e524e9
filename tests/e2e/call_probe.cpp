// A minimal application whose own commands answer the ways a service may: from
// a thread of its own, or never. The page's promise must settle either way.
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "kiln/builder.hpp"
#include "kiln/fatal.hpp"
#include "probe_context.hpp"

namespace {

std::thread::id main_thread;

bool handle(kiln::App&, kiln::Invocation& call) {
  if (call.command == "answer_from_thread") {
    std::thread([responder = call.responder, value = call.args.value("value", nlohmann::json())] {
      responder.resolve({{"value", value}, {"from_main_thread", std::this_thread::get_id() == main_thread}});
    }).detach();
    return true;
  }
  // Taken on and let go without an answer, here or on a thread.
  if (call.command == "drop") return true;
  if (call.command == "drop_in_thread") {
    std::thread([responder = call.responder] { (void)responder; }).detach();
    return true;
  }
  return false;
}

void probe_main() {
  main_thread = std::this_thread::get_id();
  kiln::Builder builder;
  builder.invoke_handler(handle);
  kiln::Error error = std::move(builder).run(probe_context("call probe", "test.kiln.call-probe"));
  kiln::fatal_stop("error while running application", error.message);
}

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, probe_main); }
