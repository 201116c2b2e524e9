#include "process/process_service.hpp"

#include "kiln/app.hpp"

namespace kiln {
namespace {

// The system keeps only the low 8 bits of a status: 300 would end as 44.
struct ExitArgs {
  std::optional<std::uint8_t> code;
};
KILN_ARGS(ExitArgs, code)

}  // namespace

ProcessService::ProcessService() {
  commands()
      .on<ExitArgs>("exit",
                    [](Call& call, ExitArgs args) -> Result<> {
                      call.app.exit(args.code.value_or(0));
                      return {};
                    })
      .on("restart", [](Call& call, NoArgs) -> Result<> {
        call.app.restart();
        return {};
      });
}

}  // namespace kiln
