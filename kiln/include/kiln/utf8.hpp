#pragma once

#include <string>
#include <string_view>

namespace kiln {

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD,
// the count that UTF-8 decoders with replacement produce.
std::string repair_utf8(std::string_view bytes);

}  // namespace kiln
