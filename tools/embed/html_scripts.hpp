#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace embed {

// The text of every script element in document order, as an HTML5 parser
// builds the tree (so a browser hashes the same text); an external script
// without text gives an empty text.
std::vector<std::string> script_texts(std::string_view html);

}  // namespace embed
