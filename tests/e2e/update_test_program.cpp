// The program built with test build values: it looks for updates on a
// loopback server and trusts the test key. Built twice, as the running
// version and as the update to it.
#include "config/generated_context.hpp"
#include "startup.hpp"

namespace {

kiln::AppContext test_context() {
  return zt::context_for({.identifier = "com.zelk.updatertest",
                          .update_host = ZT_TEST_UPDATE_HOST,
                          .update_pubkey = ZT_TEST_UPDATE_PUBKEY,
                          .authors = "Zelk Reality Capture Division",
                          .version = ZT_TEST_VERSION});
}

void test_main() { zt::start_host(test_context); }

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, test_main); }
