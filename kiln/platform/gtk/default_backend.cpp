/*
 * Runs a built application on the platform that make_default_platform supplies.
 */
#include "kiln/builder.hpp"
#include "platform/platform.hpp"

namespace kiln {

Error Builder::run(AppContext context) && {
  return std::move(*this).run(std::move(context), platform::make_default_platform());
}

}  // namespace kiln
