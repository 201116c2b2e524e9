#pragma once

#include "kiln/app.hpp"
#include "kiln/command.hpp"

namespace zt {

// The program's own commands. Returns false for a name it does not know.
bool invoke_handler(kiln::App& app, kiln::Invocation& call);

}  // namespace zt
