#pragma once

#include <span>
#include <string>

#include "kiln/app.hpp"

namespace zt {

// Called when a second start hands its arguments over to this instance.
void handle_second_instance(kiln::App& app, std::span<const std::string> args, const std::string& cwd);

// ["a", "b"]: each argument double-quoted, with \\ \" \t \r \n \0 and
// \u{hex} for the other characters that do not print.
std::string argument_list_form(std::span<const std::string> args);

}  // namespace zt
