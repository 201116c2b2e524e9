/*
 * Builds the core registrations in a fixed order, pairing each service name with its factory; only
 * the event and window factories receive the runtime.
 */
#include "core/core_services.hpp"

namespace kiln::core {

std::vector<Builder::Registration> make_core_services(Runtime& runtime) {
  std::vector<Builder::Registration> services;
  services.push_back({"app", make_app_service()});
  services.push_back({"event", make_event_service(runtime)});
  services.push_back({"window", make_window_service(runtime)});
  services.push_back({"resources", make_resources_service()});
  return services;
}

}  // namespace kiln::core
