/*
 * Hashes a script text with SHA-256 through OpenSSL's EVP interface and writes the digest in
 * Base64, quoted as a hash source.
 */
#include "csp_hash.hpp"

#include <openssl/evp.h>

#include <array>

namespace embed {

kiln::Result<std::string> sha256_source(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int digest_size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) != 1 ||
      digest_size != digest.size())
    return kiln::fail("SHA-256 failed");
  // 32 bytes encode to 4 * ((32 + 2) / 3) = 44 Base64 characters, plus one for the terminator
  // EVP_EncodeBlock writes.
  std::array<unsigned char, 4 * ((digest.size() + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  // The returned length excludes that terminator.
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

}  // namespace embed
