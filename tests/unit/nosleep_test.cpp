/*
 * Tests the keep-awake feature in two parts: the mapping from noSleepType names to which parts
 * stay awake, and the nosleep service run inside a runtime fixture. The service gets a factory
 * that builds FakeInhibitor objects. These record every request into a shared InhibitLog and hand
 * out FakeLock objects that lower the held count when destroyed. So held is the number of
 * inhibitions alive at any moment, and the tests use it to check replacing, releasing, failing and
 * releasing at exit.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/generated_context.hpp"
#include "nosleep/nosleep_service.hpp"
#include "support/waiting_call.hpp"

namespace {

using kiln::testing::call_and_wait;
using kiln::testing::RuntimeFixture;

// Names must match exactly: a different case, a trailing space or an empty name is refused. The
// error message lists all three known names.
TEST(SleepRequest, EachKnownKindKeepsItsPartAwake) {
  struct Case {
    const char* kind;
    bool system;
    bool display;
  };
  const Case cases[] = {
      {"PreventUserIdleSystemSleep", true, false},
      {"PreventUserIdleDisplaySleep", false, true},
      {"PreventUserIdleSystemSleepAndDisplaySleep", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto request = kiln::sleep_request_for(c.kind);
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->system, c.system);
    EXPECT_EQ(request->display, c.display);
  }
  for (const char* kind : {"", "preventUserIdleSystemSleep", "PreventUserIdleSystemSleep ", "Sleep"}) {
    SCOPED_TRACE(kind);
    const auto request = kiln::sleep_request_for(kind);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().message, "unknown noSleepType \"" + std::string(kind) +
                                           "\"; known are PreventUserIdleSystemSleep, PreventUserIdleDisplaySleep "
                                           "and PreventUserIdleSystemSleepAndDisplaySleep");
  }
}

// What the system was asked for, and how many inhibitions it holds now.
struct InhibitLog {
  // Guards every field below. FakeLock, FakeInhibitor and the test body all reach the log through
  // the same shared pointer.
  std::mutex mutex;
  // Every inhibit call is recorded here, including calls that fail.
  std::vector<kiln::platform::SleepRequest> requests;
  // Number of FakeLock objects alive now.
  int held = 0;
  // When non-empty, inhibit fails with this message instead of handing out a lock.
  std::string failure;
};

class FakeLock final : public kiln::platform::SleepLock {
 public:
  // Shares ownership of the log, so the destructor can still update it whenever the service drops
  // the lock.
  explicit FakeLock(std::shared_ptr<InhibitLog> log) : log_(std::move(log)) {}
  ~FakeLock() override {
    const std::lock_guard lock(log_->mutex);
    --log_->held;
  }

 private:
  std::shared_ptr<InhibitLog> log_;
};

class FakeInhibitor final : public kiln::platform::SleepInhibitor {
 public:
  explicit FakeInhibitor(std::shared_ptr<InhibitLog> log) : log_(std::move(log)) {}
  kiln::Result<std::unique_ptr<kiln::platform::SleepLock>> inhibit(
      const kiln::platform::SleepRequest& request) override {
    // The request is recorded before the failure check, so asked() counts failed attempts too.
    // held rises only when a lock is handed out.
    const std::lock_guard lock(log_->mutex);
    log_->requests.push_back(request);
    if (!log_->failure.empty()) return kiln::fail(log_->failure);
    ++log_->held;
    return std::make_unique<FakeLock>(log_);
  }

 private:
  std::shared_ptr<InhibitLog> log_;
};

class NoSleepCommands : public ::testing::Test {
 protected:
  NoSleepCommands() : fixture_(parts(), zt::generated_context()) {}

  kiln::BuilderParts parts() {
    kiln::BuilderParts p;
    // The lambda keeps its own copy of the shared pointer, and each inhibitor it makes shares the
    // same log.
    p.services.push_back({"nosleep", std::make_unique<kiln::NoSleepService>([log = log_] {
                            return std::make_unique<FakeInhibitor>(log);
                          })});
    return p;
  }

  // Goes through the page command path with the given kind as the noSleepType argument and waits
  // for the answer.
  kiln::testing::Answer block(const char* kind = "PreventUserIdleSystemSleep") {
    return call_and_wait(fixture_, "plugin:nosleep|block", {{"noSleepType", kind}});
  }
  int held() {
    const std::lock_guard lock(log_->mutex);
    return log_->held;
  }
  std::size_t asked() {
    const std::lock_guard lock(log_->mutex);
    return log_->requests.size();
  }

  // Declared before fixture_ so that it is built first. If the order were swapped, parts() would
  // copy an empty pointer and the fake inhibitors would have no log.
  std::shared_ptr<InhibitLog> log_ = std::make_shared<InhibitLog>();
  RuntimeFixture fixture_;
};

TEST_F(NoSleepCommands, BlockAsksTheSystemInTheApplicationsName) {
  const auto answer = block();
  EXPECT_TRUE(answer.ok) << answer.text;
  // A successful block answers with JSON null.
  EXPECT_EQ(answer.text, "null");
  const std::lock_guard lock(log_->mutex);
  ASSERT_EQ(log_->requests.size(), 1u);
  EXPECT_TRUE(log_->requests[0].system);
  EXPECT_FALSE(log_->requests[0].display);
  // who must be the application's name from the generated context, and why must be non-empty.
  EXPECT_EQ(log_->requests[0].who, "Zelk Trelvo");
  EXPECT_FALSE(log_->requests[0].why.empty());
  EXPECT_EQ(log_->held, 1);
}

TEST_F(NoSleepCommands, ASecondBlockReplacesTheFirstAndUnblockReleasesIt) {
  EXPECT_TRUE(block().ok);
  EXPECT_TRUE(block("PreventUserIdleDisplaySleep").ok);
  EXPECT_EQ(asked(), 2u);
  // Two requests but one held lock: the first lock was released when the second replaced it.
  EXPECT_EQ(held(), 1);
  // The table refuses unblock to pages; the service itself still has it.
  auto& service = *fixture_.runtime().service("nosleep");
  auto answer = std::make_shared<std::promise<std::string>>();
  auto settled = answer->get_future();
  kiln::Invocation call{.command = "plugin:nosleep|unblock",
                        .args = nullptr,
                        .window_label = "main",
                        .webview_label = "main",
                        .local = true,
                        .page_url = "kiln://localhost/",
                        .responder = kiln::Responder(std::make_shared<kiln::PendingCall>(
                            [answer](bool, std::string text) { answer->set_value(std::move(text)); }))};
  // Calls the service directly, which skips the page permission table. held dropping to 0 shows
  // that unblock releases the lock.
  ASSERT_TRUE(service.invoke(fixture_.runtime().app(), "unblock", call));
  EXPECT_EQ(settled.get(), "null");
  EXPECT_EQ(held(), 0);
}

TEST_F(NoSleepCommands, AFailedBlockIsTheAnswerAndKeepsWhatIsHeld) {
  EXPECT_TRUE(block().ok);
  log_->failure = "cannot keep the system awake: desktop portal: none; login manager: none";
  const auto answer = block();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "cannot keep the system awake: desktop portal: none; login manager: none");
  // The failed request leaves the earlier lock in place.
  EXPECT_EQ(held(), 1);
  // The service goes on: a later block works once the system can be reached.
  log_->failure.clear();
  EXPECT_TRUE(block().ok);
  // Still 1 after success, because the new lock replaced the old one.
  EXPECT_EQ(held(), 1);
}

TEST_F(NoSleepCommands, RefusedKindsNeverReachTheSystem) {
  const auto answer = block("KeepEverythingOn");
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("unknown noSleepType \"KeepEverythingOn\"")) << answer.text;
  const auto missing = call_and_wait(fixture_, "plugin:nosleep|block", {{"type", "PreventUserIdleSystemSleep"}});
  EXPECT_EQ(missing.text, "invalid arguments for plugin:nosleep|block: missing field `noSleepType`");
  // Neither a bad kind nor a missing argument reaches the inhibitor.
  EXPECT_EQ(asked(), 0u);
}

TEST_F(NoSleepCommands, TheEndOfTheProgramReleasesTheBlock) {
  EXPECT_TRUE(block().ok);
  // Calling on_exit on its own must release the lock, without any unblock.
  fixture_.runtime().service("nosleep")->on_exit(fixture_.runtime().app(), 0);
  EXPECT_EQ(held(), 0);
}

}  // namespace
