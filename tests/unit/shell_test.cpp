#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/generated_context.hpp"
#include "shell/shell_service.hpp"
#include "support/waiting_call.hpp"

namespace {

using kiln::testing::call_and_wait;
using kiln::testing::RuntimeFixture;

TEST(OpenableAddress, HandsOverHttpHttpsAndMailtoAsRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com/a/b?q=1&r=%20#top", "https://example.com/a/b?q=1&r=%20#top"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"mailto:someone@example.com?subject=Hello%20there", "mailto:someone@example.com?subject=Hello%20there"},
      {"MAILTO:someone@example.com", "mailto:someone@example.com"},
      // Read as a browser reads it, and handed over in that form.
      {"HTTPS://Example.COM", "https://example.com/"},
      {"https://example.com:443/a/../b c", "https://example.com/b%20c"},
      {"  https://example.com/  ", "https://example.com/"},
  };
  for (const auto& [text, handed_over] : cases) {
    SCOPED_TRACE(text);
    const auto address = kiln::openable_address(text);
    ASSERT_TRUE(address) << address.error().message;
    EXPECT_EQ(*address, handed_over);
  }
}

TEST(OpenableAddress, RefusesWhatCouldReachLocalThingsOrHideItsTarget) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///etc/passwd", "scheme \"file\" is not opened; only http, https and mailto are"},
      {"/etc/passwd", "address does not start with a scheme such as \"https:\""},
      {"example.com", "address does not start with a scheme such as \"https:\""},
      {"", "address is empty"},
      {"javascript:alert(1)", "scheme \"javascript\" is not opened; only http, https and mailto are"},
      {"data:text/html,<script>alert(1)</script>", "scheme \"data\" is not opened; only http, https and mailto are"},
      {"ftp://example.com/", "scheme \"ftp\" is not opened; only http, https and mailto are"},
      {"smb://server/share", "scheme \"smb\" is not opened; only http, https and mailto are"},
      {"https://user:secret@example.com/", "it carries a user name or password"},
      {"https://user@example.com/", "it carries a user name or password"},
      {"https:\\\\user@example.com/", "it carries a user name or password"},
      {"https:user@example.com", "it carries a user name or password"},
      {"mailto://user:secret@example.com", "it carries a user name or password"},
      {"https://example.com/\x07", "it contains a control character"},
      {"https://exa\tmple.com/", "it contains a control character"},
      {"https://example.com/\nfile:///etc/passwd", "it contains a control character"},
      {"\x01https://example.com/", "it contains a control character"},
      {"https://example.com/\x7f", "it contains a control character"},
      {"https://example.com/\xc2\x85", "it contains a control character"},
      {"https://", "missing host in https address"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    const auto address = kiln::openable_address(text);
    ASSERT_FALSE(address) << *address;
    EXPECT_EQ(address.error().message, std::string("refused to open the address: ") + why);
  }
}

// Records what it is asked to open; fails when told to.
struct OpenLog {
  std::mutex mutex;
  std::vector<std::string> opened;
  std::string failure;
};

class FakeOpener final : public kiln::platform::UrlOpener {
 public:
  explicit FakeOpener(std::shared_ptr<OpenLog> log) : log_(std::move(log)) {}
  kiln::Result<> open(std::string_view url) override {
    const std::lock_guard lock(log_->mutex);
    log_->opened.emplace_back(url);
    if (!log_->failure.empty()) return kiln::fail(log_->failure);
    return {};
  }

 private:
  std::shared_ptr<OpenLog> log_;
};

class ShellCommands : public ::testing::Test {
 protected:
  ShellCommands() : fixture_(parts(), zt::generated_context()) {}

  kiln::BuilderParts parts() {
    kiln::BuilderParts p;
    p.services.push_back(
        {"shell", std::make_unique<kiln::ShellService>([log = log_] { return std::make_unique<FakeOpener>(log); })});
    return p;
  }

  std::vector<std::string> opened() {
    const std::lock_guard lock(log_->mutex);
    return log_->opened;
  }

  std::shared_ptr<OpenLog> log_ = std::make_shared<OpenLog>();
  RuntimeFixture fixture_;
};

TEST_F(ShellCommands, OpensTheCheckedAddressAndAnswersNull) {
  const auto answer = call_and_wait(fixture_, "plugin:shell|open", {{"path", "https://example.com/terms"}});
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/terms"});
}

TEST_F(ShellCommands, RefusedAddressesReachNoHandler) {
  for (const char* path : {"file:///etc/passwd", "javascript:alert(1)", "https://a:b@example.com/"}) {
    SCOPED_TRACE(path);
    const auto answer = call_and_wait(fixture_, "plugin:shell|open", {{"path", path}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("refused to open the address: ")) << answer.text;
  }
  const auto missing = call_and_wait(fixture_, "plugin:shell|open", {{"url", "https://example.com/"}});
  EXPECT_EQ(missing.text, "invalid arguments for plugin:shell|open: missing field `path`");
  EXPECT_TRUE(opened().empty());
}

TEST_F(ShellCommands, TheHandlersFailureIsTheAnswer) {
  log_->failure = "no handler for x-scheme-handler/https";
  const auto answer = call_and_wait(fixture_, "plugin:shell|open", {{"path", "https://example.com/"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "no handler for x-scheme-handler/https");
}

}  // namespace
