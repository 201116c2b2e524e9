#include "second_instance.hpp"

namespace zt {

// The hand-over transport arrives with the single-instance guard.
void handle_second_instance(kiln::App&, std::span<const std::string>, const std::string&) {}

}  // namespace zt
