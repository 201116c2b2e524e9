#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kiln {

// The media type a file is served with. A binary signature in the content
// decides over the name (bundlers name fonts and images freely), except for
// ".svg"; text formats have no signature and go by the text after the last
// ".". Unknown names are pages: the interface's routes have no extension.
std::string_view media_type(std::span<const std::byte> content, std::string_view path);

}  // namespace kiln
