#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

// The minisign formats: a public key, a detached signature, and checking a
// file against them. Readers take the files' text as it comes from outside.
namespace kiln::minisign {

using KeyId = std::array<std::uint8_t, 8>;

// "Ed" signs the file itself; "ED" signs its BLAKE2b-512 digest.
enum class Algorithm { legacy, prehashed };

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  Algorithm algorithm = Algorithm::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A public-key file: "untrusted comment: ..." then the Base64 key line.
Result<PublicKey> read_public_key(std::string_view file_text);
// Base64 of a whole public-key file, padded or not, as deployments carry it.
Result<PublicKey> read_public_key_base64(std::string_view text);
// A signature file: untrusted comment, signature line, "trusted comment: ...",
// global signature line.
Result<Signature> read_signature(std::string_view file_text);

// The key id as minisign prints it.
std::string key_id_text(const KeyId& id);

using Digest = std::array<std::uint8_t, 64>;

// The digest a prehashed signature covers, fed piece by piece.
class FileDigest {
 public:
  FileDigest();
  void update(std::span<const std::uint8_t> piece);
  Digest finish();

 private:
  crypto_generichash_state state_{};
};

// Checks the whole file, then the trusted comment.
Result<> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> file);
// The same for a prehashed signature whose file digest is already known.
Result<> verify_digest(const PublicKey& key, const Signature& signature, const Digest& digest);

}  // namespace kiln::minisign
