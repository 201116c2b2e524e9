/*
 * Gives the page bridge script as the bytes between two external symbols, its start and its end
 * marker.
 */
#include "embedded_scripts.hpp"

extern "C" const char kiln_page_bridge_js[];
extern "C" const char kiln_page_bridge_js_end[];

namespace kiln::detail {

std::string_view page_bridge_script() {
  return {kiln_page_bridge_js, static_cast<std::size_t>(kiln_page_bridge_js_end - kiln_page_bridge_js)};
}

}  // namespace kiln::detail
