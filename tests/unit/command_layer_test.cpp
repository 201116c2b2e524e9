// The command layer as a service sees it: typed arguments, the one answer
// path, deferred and dropped calls, batched events and the call bounds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "config/generated_context.hpp"
#include "kiln/app.hpp"
#include "kiln/command.hpp"
#include "main_thread.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using kiln::testing::Answer;
using kiln::testing::RuntimeFixture;

// Nested inside TypedArgs; the error cases show its wrong-type fields named with the outer path,
// as inner.path, while a missing field is named alone as `path`.
struct Inner {
  std::string path;
  std::uint8_t level = 0;
};
KILN_ARGS(Inner, path, level)

struct TypedArgs {
  std::string name;
  // May be missing or null; the handler answers -1 for either.
  std::optional<std::int32_t> count;
  // Eight bits wide, so anything outside 0 to 255, or not a whole number, is refused before the
  // handler runs.
  std::uint8_t code = 0;
  std::vector<bool> flags;
  Inner inner;
  // Takes any JSON and reads as null when left out.
  nlohmann::json extra;
};
KILN_ARGS(TypedArgs, name, count, code, flags, inner, extra)

struct EmitArgs {
  int times = 0;
};
KILN_ARGS(EmitArgs, times)

class TestService final : public kiln::CommandService {
 public:
  // Registers one handler per answer shape: a JSON object, a string, an empty optional, a failure,
  // a deferred answer given later from a worker thread, a deferred call that never answers, and
  // one that emits events before returning.
  TestService() {
    commands()
        .on<TypedArgs>("typed",
                       [](kiln::Call&, TypedArgs a) -> kiln::Answer {
                         return nlohmann::json{{"name", a.name},       {"count", a.count.value_or(-1)},
                                               {"code", a.code},       {"flags", a.flags.size()},
                                               {"path", a.inner.path}, {"extra", a.extra}};
                       })
        .on("bare", [](kiln::Call&, kiln::NoArgs) -> kiln::Result<std::string> { return "bare"; })
        .on("nothing", [](kiln::Call&, kiln::NoArgs) -> kiln::Result<std::optional<int>> { return std::nullopt; })
        .on("fails", [](kiln::Call&, kiln::NoArgs) -> kiln::Result<> { return kiln::fail("it failed"); })
        .on_deferred("later",
                     [this](kiln::Call& call, kiln::NoArgs) {
                       // The responder is captured by the thread so the answer can arrive after
                       // the handler has returned; the thread is kept in worker so a test or the
                       // fixture can join it.
                       worker = std::thread([responder = call.responder] { responder.resolve(42); });
                     })
        .on_deferred("dropped", [](kiln::Call&, kiln::NoArgs) {})
        .on<EmitArgs>("emits", [](kiln::Call& call, EmitArgs a) -> kiln::Result<int> {
          // Stops at the first failed emit and answers with its error; otherwise answers with the
          // count, e.g. times 3 answers 3.
          for (int i = 0; i < a.times; ++i)
            if (auto sent = call.app.emit("tick", i); !sent) return std::unexpected(sent.error());
          return a.times;
        });
  }
  std::thread worker;
};

// Starts from the generated context and replaces its authority so the main window may call each
// test command plus the event service's listen and emit; any other name, such as plugin:test|nope,
// is then refused.
kiln::AppContext context_granting_the_test_commands() {
  kiln::AppContext context = zt::generated_context();
  kiln::CommandGrant grant;
  grant.windows.push_back(*kiln::LabelPattern::compile("main"));
  kiln::CommandTable allowed;
  for (const char* name : {"typed", "bare", "nothing", "fails", "later", "dropped", "emits"})
    allowed[std::string("plugin:test|") + name].push_back(grant);
  for (const char* name : {"listen", "emit"}) allowed[std::string("plugin:event|") + name].push_back(grant);
  context.authority = kiln::CommandAuthority(std::move(allowed), {});
  return context;
}

class CommandLayer : public ::testing::Test {
 protected:
  // service_ is declared before fixture_, so its nullptr initialiser runs first and the pointer
  // that parts() sets while building fixture_ is not overwritten.
  CommandLayer() : fixture_(parts(), context_granting_the_test_commands()) { kiln::detail::mark_main_thread(); }
  ~CommandLayer() override {
    // Joins a worker still running from a deferred call, since destroying a joinable thread
    // terminates the program.
    if (service_->worker.joinable()) service_->worker.join();
  }

  // Hands the service to the runtime's parts while keeping a raw pointer, which tests use to reach
  // worker.
  kiln::BuilderParts parts() {
    auto service = std::make_unique<TestService>();
    service_ = service.get();
    kiln::BuilderParts p;
    p.services.push_back({"test", std::move(service)});
    return p;
  }

  // Prefixes the test service's namespace, so call("bare") sends plugin:test|bare.
  Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    return fixture_.call("plugin:test|" + command, args);
  }

  // A call whose answer `deliver` sees the moment it is given.
  void send_to_runtime(std::string body, kiln::PendingCall::Deliver deliver) {
    // Sends the body as if from the main window and webview on the app's own origin, so the grant
    // for the main label applies.
    fixture_.runtime().call({.webview_label = "main",
                             .window_label = "main",
                             .origin = "kiln://localhost",
                             .page_url = "kiln://localhost/splash",
                             .body = std::move(body),
                             .call = std::make_shared<kiln::PendingCall>(std::move(deliver))});
  }

  void listen(const std::string& event, std::uint64_t handler) {
    ASSERT_TRUE(fixture_.call("plugin:event|listen", {{"event", event}, {"handler", handler}}).ok);
  }

  TestService* service_ = nullptr;
  RuntimeFixture fixture_;
};

// Valid arguments for typed; each error case below changes one field of a copy.
const nlohmann::json typed_args = {{"name", "a"}, {"count", 3}, {"code", 255}, {"flags", {true, false}},
                                   {"inner", {{"path", "/p"}, {"level", 1}}}};

TEST_F(CommandLayer, TypedArgumentsAreReadOrRefusedNamingTheField) {
  const auto read = call("typed", typed_args);
  ASSERT_TRUE(read.ok) << read.text;
  // The handler's JSON comes back with keys in sorted order, and extra, left out, reads as null.
  EXPECT_EQ(read.text, R"({"code":255,"count":3,"extra":null,"flags":2,"name":"a","path":"/p"})");

  // Optional fields may be missing or null; free-form ones take anything.
  auto without = typed_args;
  without.erase("count");
  without["extra"] = {{"any", {1, "two"}}};
  EXPECT_EQ(call("typed", without).text, R"({"code":255,"count":-1,"extra":{"any":[1,"two"]},"flags":2,"name":"a","path":"/p"})");
  without["count"] = nullptr;
  EXPECT_TRUE(call("typed", without).ok);

  const std::string refused = "invalid arguments for plugin:test|typed: ";
  struct Case {
    const char* field;
    nlohmann::json value;  // null here: the field is left out
    std::string error;
  };
  // Range errors quote the type's bounds, e.g. 2147483648 is one past the int32 maximum.
  const Case cases[] = {
      {"name", nullptr, "missing field `name`"},
      {"name", 5, "field `name` must be a string"},
      {"count", "3", "field `count` must be an integer"},
      {"count", 2147483648LL, "field `count` must be an integer from -2147483648 to 2147483647"},
      {"code", 256, "field `code` must be an integer from 0 to 255"},
      {"code", -1, "field `code` must be an integer from 0 to 255"},
      {"code", 1.5, "field `code` must be an integer"},
      {"flags", true, "field `flags` must be an array"},
      {"flags", {true, 1}, "field `flags[1]` must be a boolean"},
      {"inner", "x", "field `inner` must be an object"},
      {"inner", {{"level", 1}}, "missing field `path`"},
      {"inner", {{"path", 1}}, "field `inner.path` must be a string"},
      {"inner", {{"path", "/p"}, {"level", 300}}, "field `inner.level` must be an integer from 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    auto args = typed_args;
    // A null in the table means the field is removed, which is why a null count cannot be listed
    // here and is checked above instead.
    if (c.value.is_null())
      args.erase(c.field);
    else
      args[c.field] = c.value;
    const auto answer = call("typed", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, refused + c.error);
  }
}

TEST_F(CommandLayer, CommandsWithoutArgumentsIgnoreWhatIsSent) {
  // Unknown keys are ignored by commands taking NoArgs; the two raw sends below show args may also
  // be absent or null.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"x", 1}, {"y", {1, 2}}}}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(call("bare", args).text, "\"bare\"");
  }
  EXPECT_EQ(fixture_.send(R"({"cmd":"plugin:test|bare"})", {}).text, "\"bare\"");
  EXPECT_EQ(fixture_.send(R"({"cmd":"plugin:test|bare","args":null})", {}).text, "\"bare\"");
}

// An empty optional answers JSON null, a failure answers its message as plain text, and a name not
// in the table is refused by the ACL without reaching any handler.
TEST_F(CommandLayer, EveryResultIsAnsweredThroughOnePath) {
  const auto nothing = call("nothing");
  EXPECT_TRUE(nothing.ok);
  EXPECT_EQ(nothing.text, "null");
  const auto fails = call("fails");
  EXPECT_FALSE(fails.ok);
  EXPECT_EQ(fails.text, "it failed");
  const auto unknown = call("nope");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Command plugin:test|nope not allowed by ACL");
}

TEST_F(CommandLayer, DeferredCallIsAnsweredFromAnotherThreadAndADroppedOneIsRejected) {
  auto answer = std::make_shared<Answer>();
  // The callback stores the settled answer; joining worker next ensures resolve has run before the
  // checks.
  send_to_runtime(R"({"cmd":"plugin:test|later"})", [answer](bool ok, std::string text) {
    *answer = {true, ok, std::move(text)};
  });
  service_->worker.join();
  EXPECT_TRUE(answer->settled);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "42");

  // The dropped handler returns without ever using its responder, yet the call is still settled,
  // as a failure.
  const auto dropped = call("dropped");
  ASSERT_TRUE(dropped.settled);
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.text, "the command ended without an answer");
}

TEST_F(CommandLayer, EventsOfOneTurnReachThePageInOneDeliveryBeforeTheAnswer) {
  listen("tick", 7);
  listen("tick", 8);
  auto& window = fixture_.window("main");
  // Records how many deliveries the page had when the answer arrived, showing the batched events
  // went out first.
  std::size_t deliveries_at_answer = 0;
  send_to_runtime(R"({"cmd":"plugin:test|emits","args":{"times":3}})",
                  [&](bool, std::string) { deliveries_at_answer = window.deliveries.size(); });
  EXPECT_EQ(deliveries_at_answer, 1u);
  ASSERT_EQ(window.deliveries.size(), 1u);
  // Each emit reaches both listeners, so 3 ticks times 2 handlers is 6 events, in order, with
  // payloads 0 to 2.
  EXPECT_EQ(window.events.size(), 6u);  // three events, two listeners each
  EXPECT_EQ(nlohmann::json::parse(window.events.front())["payload"], 0);
  EXPECT_EQ(nlohmann::json::parse(window.events.back())["payload"], 2);

  // Outside a call, what is emitted within one turn goes out on the next.
  fixture_.runtime().app().emit("tick", "a");
  fixture_.runtime().app().emit("tick", "b");
  // Nothing is sent until deferred work runs; then both emits go out in one delivery, adding 2
  // times 2 = 4 events for 10.
  EXPECT_EQ(window.deliveries.size(), 1u);
  fixture_.platform().run_deferred();
  ASSERT_EQ(window.deliveries.size(), 2u);
  EXPECT_EQ(window.events.size(), 10u);
}

TEST_F(CommandLayer, APageHoldsAtMost512Listeners) {
  // Fills the page to the limit with handler numbers 1 to 512; the next listen is refused.
  for (std::uint64_t i = 0; i < kiln::Runtime::max_listeners_per_page; ++i) listen("tick", i + 1);
  const auto refused = fixture_.call("plugin:event|listen", {{"event", "tick"}, {"handler", 9999}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "too many listeners: a page may hold at most 512");
}

TEST_F(CommandLayer, DeeplyNestedPayloadIsAnsweredWithTheDepthError) {
  // A payload 100,000 arrays deep is still answered, with the depth error, rather than left
  // unsettled.
  constexpr int levels = 100'000;
  const std::string body = R"({"cmd":"plugin:event|emit","args":{"event":"tick","payload":)" +
                           std::string(levels, '[') + std::string(levels, ']') + "}}";
  const auto answer = fixture_.send(body, {});
  ASSERT_TRUE(answer.settled);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "invalid call: the message nests deeper than 64 levels");
  // The limit itself still passes: 62 levels of payload inside the two of the call.
  const std::string deepest = R"({"cmd":"plugin:event|emit","args":{"event":"tick","payload":)" +
                              std::string(62, '[') + std::string(62, ']') + "}}";
  // 62 plus the 2 levels of the call makes 64, exactly the limit, which is accepted.
  EXPECT_TRUE(fixture_.send(deepest, {}).ok);
}

}  // namespace
