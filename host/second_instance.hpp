#pragma once

#include <span>
#include <string>

#include "kiln/app.hpp"

namespace zt {

// Called when a second start hands its arguments over to this instance.
void handle_second_instance(kiln::App& app, std::span<const std::string> args, const std::string& cwd);

}  // namespace zt
