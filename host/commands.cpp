#include "commands.hpp"

namespace zt {

// The window-flow commands join this table as they are built.
bool invoke_handler(kiln::App&, kiln::Invocation&) { return false; }

}  // namespace zt
