#include <memory>

#include "core/core_services.hpp"
#include "kiln/app.hpp"
#include "kiln/version.hpp"

namespace kiln::core {
namespace {

class AppService final : public Service {
 public:
  bool invoke(App& app, std::string_view command, Invocation& call) override {
    const auto& package = app.context().package;
    if (command == "name") {
      call.responder.resolve(package.name);
    } else if (command == "version") {
      call.responder.resolve(to_string(package.version));
    } else if (command == "kiln_version") {
      call.responder.resolve(std::string(framework_version));
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_app_service() { return std::make_unique<AppService>(); }

}  // namespace kiln::core
