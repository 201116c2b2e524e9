/*
 * Registers the one page command "close", which asks the app's resource table to close the
 * resource with the given id and fails with a message naming the id when the table reports none
 * was closed.
 */
#include <memory>

#include "core/core_services.hpp"
#include "kiln/app.hpp"
#include "kiln/command.hpp"

namespace kiln::core {
namespace {

struct CloseArgs {
  ResourceTable::Id rid = 0;
};
KILN_ARGS(CloseArgs, rid)

class ResourcesService final : public CommandService {
 public:
  ResourcesService() {
    commands().on<CloseArgs>("close", [](Call& call, CloseArgs args) -> Result<> {
      if (!call.app.resources().close(args.rid)) return fail("no resource with id " + std::to_string(args.rid));
      return {};
    });
  }
};

}  // namespace

std::unique_ptr<Service> make_resources_service() { return std::make_unique<ResourcesService>(); }

}  // namespace kiln::core
