/*
 * Provides the "app" service. Its three commands take no arguments and return the package name,
 * the package version as text, and the framework version.
 */
#include <memory>
#include <string>

#include "core/core_services.hpp"
#include "kiln/app.hpp"
#include "kiln/command.hpp"
#include "kiln/version.hpp"

namespace kiln::core {
namespace {

class AppService final : public CommandService {
 public:
  AppService() {
    // Each handler reads the context when it is called, not when the service is built.
    commands()
        .on("name", [](Call& call, NoArgs) { return Result<std::string>(call.app.context().package.name); })
        .on("version",
            [](Call& call, NoArgs) { return Result<std::string>(to_string(call.app.context().package.version)); })
        .on("kiln_version", [](Call&, NoArgs) { return Result<std::string>(std::string(framework_version)); });
  }
};

}  // namespace

std::unique_ptr<Service> make_app_service() { return std::make_unique<AppService>(); }

}  // namespace kiln::core
