#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiln {

// The file a request of the local origin asks for: the address path without
// query and fragment, one trailing "/" and the leading "/", percent-decoded
// into valid UTF-8; "index.html" for the root. Nothing for an address of
// another origin: no file of ours answers for it.
std::optional<std::string> request_path(std::string_view url);

// The provider key of a request path: components split at "/" and "\",
// without empty and "." ones, each preceded by "/". ".." stays a plain name:
// the provider matches keys exactly, so it reaches nothing outside its table.
std::string asset_key(std::string_view path);

}  // namespace kiln
