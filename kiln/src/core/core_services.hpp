#pragma once

#include <memory>
#include <vector>

#include "kiln/builder.hpp"

namespace kiln {
class Runtime;
}

namespace kiln::core {

// The framework's own services: "app", "event", "window" and "resources".
std::vector<Builder::Registration> make_core_services(Runtime& runtime);

std::unique_ptr<Service> make_app_service();
std::unique_ptr<Service> make_event_service(Runtime& runtime);
std::unique_ptr<Service> make_window_service(Runtime& runtime);
std::unique_ptr<Service> make_resources_service();

}  // namespace kiln::core
