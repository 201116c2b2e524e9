/*
 * Parses minisign public key and signature files and checks Ed25519 signatures with libsodium.
 * lines_of splits the text into a fixed number of lines, each Base64 line is decoded, and byte
 * ranges are copied into fixed arrays; the first two bytes name the algorithm. Legacy "Ed"
 * signatures cover the whole file, while prehashed "ED" ones cover a BLAKE2b digest of it, which
 * FileDigest can build piece by piece and verify_digest checks. Each check also needs the key ids
 * to match and a valid global signature over the signature followed by the trusted comment.
 */
#include "updater/minisign.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace kiln::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// minisign itself writes at most 1024 bytes of comment; a little room for others.
constexpr std::size_t max_file_size = 4096;

// Standard Base64, with or without padding, nothing else in it.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Every 4 characters yield at most 3 bytes, and 3 more cover an unpadded tail: 56 characters
  // give room for 45.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  // Padded Base64 is tried first, then unpadded. The decoder must also stop at the end of the
  // text, so any trailing character makes the whole line invalid.
  for (const int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end, variant) == 0 &&
        end == text.data() + text.size()) {
      out.resize(length);
      return out;
    }
  }
  return std::nullopt;
}

// The file's lines without their line ends; at most `count`, then only blank lines.
Result<std::vector<std::string_view>> lines_of(std::string_view text, std::size_t count, const char* what) {
  if (text.size() > max_file_size) return fail(std::string(what) + ": the file is too large");
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Lets files with CRLF line ends parse like LF ones.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // For a key file (count 2), a third line holding only spaces or tabs is accepted, but one
    // holding any other character is refused.
    if (lines.size() < count) {
      lines.push_back(line);
    } else if (line.find_first_not_of(" \t") != std::string_view::npos) {
      return fail(std::string(what) + ": unexpected text after line " + std::to_string(count));
    }
  }
  if (lines.size() < count)
    return fail(std::string(what) + ": expected " + std::to_string(count) + " lines, found " +
                std::to_string(lines.size()));
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& from, std::size_t offset) {
  // Each caller checks the decoded size first, so from holds at least offset plus N bytes.
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

Result<> check_key_id(const PublicKey& key, const Signature& signature) {
  if (signature.key_id != key.key_id)
    return fail("the update is signed with another key: key id " + key_id_text(signature.key_id) +
                ", the configured key is " + key_id_text(key.key_id));
  return {};
}

Result<> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  // The trusted comment's text is appended to the signature bytes, so a changed comment fails this
  // check even though the file itself still verifies.
  std::vector<std::uint8_t> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(), signed_text.size(),
                                  key.key.data()) != 0)
    return fail("signature verification failed: the trusted comment does not match its signature");
  return {};
}

Result<> ready() {
  // sodium_init returns 1 when it is already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) return fail("signature verification failed: libsodium could not start");
  return {};
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view file_text) {
  constexpr const char* what = "invalid public key";
  auto lines = lines_of(file_text, 2, what);
  if (!lines) return std::unexpected(lines.error());
  if (!(*lines)[0].starts_with(untrusted_prefix))
    return fail(std::string(what) + ": the first line must begin with \"untrusted comment: \"");
  const auto bytes = decode_base64((*lines)[1]);
  // The 42 bytes hold the two algorithm bytes, the key id from offset 2 and the key from offset
  // 10.
  if (!bytes || bytes->size() != 42) return fail(std::string(what) + ": the key line is not 42 bytes of Base64");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail(std::string(what) + ": unsupported key algorithm");
  PublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

// For a key given as one Base64 string that encodes the whole key file, both of its lines
// included.
Result<PublicKey> read_public_key_base64(std::string_view text) {
  const auto file = decode_base64(text);
  if (!file) return fail("invalid public key: not Base64");
  return read_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<Signature> read_signature(std::string_view file_text) {
  constexpr const char* what = "invalid signature";
  auto lines = lines_of(file_text, 4, what);
  if (!lines) return std::unexpected(lines.error());
  const auto& l = *lines;
  if (!l[0].starts_with(untrusted_prefix))
    return fail(std::string(what) + ": the first line must begin with \"untrusted comment: \"");
  const auto bytes = decode_base64(l[1]);
  if (!bytes || bytes->size() != 74)
    return fail(std::string(what) + ": the signature line is not 74 bytes of Base64");
  Signature signature;
  // The second byte sets the method: "Ed" signs the file itself and "ED" signs its digest.
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
    signature.algorithm = Algorithm::legacy;
  else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
    signature.algorithm = Algorithm::prehashed;
  else
    return fail(std::string(what) + ": unsupported signature algorithm");
  copy_into(signature.key_id, *bytes, 2);
  copy_into(signature.signature, *bytes, 10);
  if (!l[2].starts_with(trusted_prefix))
    return fail(std::string(what) + ": the third line must begin with \"trusted comment: \"");
  // Only the text after the prefix is kept, since that is what the global signature covers.
  signature.trusted_comment = std::string(l[2].substr(trusted_prefix.size()));
  const auto global = decode_base64(l[3]);
  if (!global || global->size() != 64)
    return fail(std::string(what) + ": the global signature is not 64 bytes of Base64");
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian number.
  std::string text;
  // Bytes are printed from last to first, so id bytes 01 02 03 04 05 06 07 08 read
  // "0807060504030201".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", *byte);
    text += hex;
  }
  return text;
}

FileDigest::FileDigest() {
  [[maybe_unused]] const int started = sodium_init();  // failures show in verify()
  // Hashing uses no key and the largest output size.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void FileDigest::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(&state_, piece.data(), piece.size());
}

Digest FileDigest::finish() {
  Digest digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

Result<> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> file) {
  // A prehashed signature sends the whole buffer through the same digest path used for streamed
  // files.
  if (signature.algorithm == Algorithm::prehashed) {
    FileDigest digest;
    digest.update(file);
    return verify_digest(key, signature, digest.finish());
  }
  if (auto started = ready(); !started) return started;
  if (auto same = check_key_id(key, signature); !same) return same;
  if (crypto_sign_verify_detached(signature.signature.data(), file.data(), file.size(), key.key.data()) != 0)
    return fail("signature verification failed: the file does not match its signature");
  return verify_trusted_comment(key, signature);
}

Result<> verify_digest(const PublicKey& key, const Signature& signature, const Digest& digest) {
  // A legacy signature covers the file's bytes, so a digest alone cannot verify it.
  if (signature.algorithm != Algorithm::prehashed)
    return fail("signature verification failed: a legacy signature needs the whole file");
  if (auto started = ready(); !started) return started;
  if (auto same = check_key_id(key, signature); !same) return same;
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return fail("signature verification failed: the file does not match its signature");
  return verify_trusted_comment(key, signature);
}

}  // namespace kiln::minisign
