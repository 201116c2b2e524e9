// The media type of served content: the file's name, a NUL, then its bytes.
#include "fuzz_support.hpp"
#include "media_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [path, content] = fuzz::split_once(fuzz::text(data, size));
  const auto type = kiln::media_type(std::as_bytes(std::span(content)), path);
  fuzz::check(!type.empty() && type.find('/') != std::string_view::npos);
  return 0;
}
