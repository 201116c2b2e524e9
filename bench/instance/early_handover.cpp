// A second start that hands over before GTK and WebKitGTK are loaded: the
// guard's own code alone, linked without them. Measures what such a start
// would take; ends 0 once the running instance answered, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "single_instance/handover.hpp"
#include "single_instance/local_endpoint.hpp"

int main(int argc, char** argv) {
  auto paths = kiln::instance::prepare_endpoint(ZT_APP_IDENTIFIER);
  if (!paths) {
    std::fprintf(stderr, "%s\n", paths.error().message.c_str());
    return 1;
  }
  const std::vector<std::string> args(argv, argv + argc);
  const auto [outcome, why] = kiln::instance::hand_over(
      paths->socket, kiln::encode_handover(std::filesystem::current_path().string(), args), std::chrono::seconds(10));
  if (outcome != kiln::instance::HandOverOutcome::answered) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  return 0;
}
