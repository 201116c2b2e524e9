/*
 * Tests the minisign reader and verifier against key and signature files made by the real minisign
 * tool. Public keys are read in file form and in the Base64 deployment form, and both legacy and
 * prehashed signatures are verified whole or from a digest fed in pieces. Tampered files, edited
 * trusted comments, keys that do not match and malformed files must each fail with their own exact
 * message. Every test reads its fixtures afresh through the helpers at the top, so no test depends
 * on another's state.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/deployment.hpp"

// Keys and signatures in the fixture folder were made with Debian's minisign:
// `minisign -G -W`, `minisign -S` (prehashed) and `minisign -S -l` (legacy).
namespace {

namespace ms = kiln::minisign;

// Reads the named fixture whole, in binary mode, from the folder the build passes as
// ZT_UPDATER_FIXTURES. If the file cannot be opened, the stream's fail bit is set and the EXPECT
// reports the name, but the test goes on with whatever was read, usually an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZT_UPDATER_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

// verify and FileDigest take bytes, so the text is copied into unsigned bytes one char at a time.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Uses EXPECT rather than ASSERT so it can return a value: on failure it reports the error and
// hands back a default key, and the later checks fail instead of the program crashing. The
// streamed key.error() is only evaluated when the check fails, which is exactly when there is an
// error to read.
ms::PublicKey test_key() {
  auto key = ms::read_public_key(fixture("test.pub"));
  EXPECT_TRUE(key) << key.error().message;
  return key.value_or(ms::PublicKey{});
}

// Same pattern as test_key: it reports a parse error and falls back to a default Signature.
ms::Signature signature_of(const std::string& text) {
  auto signature = ms::read_signature(text);
  EXPECT_TRUE(signature) << signature.error().message;
  return signature.value_or(ms::Signature{});
}

// Splits on '\n' and rewrites line index (counting from 0), ending every output line with '\n'
// even if the input's last line had none. An index past the end changes nothing. A '\r' stays in
// the line, because getline keeps it.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (std::size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

// The id must print in the same text form that minisign shows for this key.
TEST(Minisign, ReadsAPublicKeyFileAndShowsItsIdAsMinisignDoes) {
  const auto key = ms::read_public_key(fixture("test.pub"));
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(ms::key_id_text(key->key_id), "A54FDF8A55C7BE2C");
}

// Makes the deployment form by Base64-encoding the whole public key file, comments and newlines
// included.
TEST(Minisign, ReadsTheDeploymentFormWithAndWithoutPadding) {
  const std::string file = fixture("test.pub");
  std::vector<char> encoded(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  const std::string padded(encoded.data());
  // A 152-character result ending in '=' means the file's length leaves exactly one pad character,
  // so dropping the last character gives the unpadded form tested below.
  ASSERT_EQ(padded.size(), 152u);
  ASSERT_TRUE(padded.ends_with("="));
  for (const std::string& text : {padded, padded.substr(0, padded.size() - 1)}) {
    SCOPED_TRACE(text);
    const auto key = ms::read_public_key_base64(text);
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->key, test_key().key);
  }
  // A cut-off encoding and one with surplus padding must both be refused, not read as a shorter
  // key.
  EXPECT_FALSE(ms::read_public_key_base64(padded.substr(0, 100)));
  EXPECT_FALSE(ms::read_public_key_base64(padded + "=="));
}

// Guards the configured update key: if it cannot be read, no update could ever be verified.
TEST(Minisign, TheConfiguredUpdateKeyIsAPublicKey) {
  const auto key = ms::read_public_key_base64(zt::deployment::update_pubkey);
  EXPECT_TRUE(key) << key.error().message;
}

TEST(Minisign, VerifiesLegacyAndPrehashedSignaturesOfTheFile) {
  const auto file = bytes(fixture("payload.bin"));
  const struct {
    const char* name;
    ms::Algorithm algorithm;
  } cases[] = {{"payload.legacy.minisig", ms::Algorithm::legacy},
               {"payload.prehashed.minisig", ms::Algorithm::prehashed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto signature = signature_of(fixture(c.name));
    EXPECT_EQ(signature.algorithm, c.algorithm);
    // The trusted comment is kept without its "trusted comment: " prefix.
    EXPECT_EQ(signature.trusted_comment, "timestamp:1 file:payload.bin");
    const auto verified = ms::verify(test_key(), signature, file);
    EXPECT_TRUE(verified) << verified.error().message;
  }
}

// Feeds the file to the digest 5 bytes at a time. With min(5, size - at), the last piece is only
// what remains, so the subspan never runs past the end.
TEST(Minisign, ADigestFedInPiecesVerifiesLikeTheWholeFile) {
  const auto file = bytes(fixture("payload.bin"));
  ms::FileDigest digest;
  for (std::size_t at = 0; at < file.size(); at += 5)
    digest.update(std::span(file).subspan(at, std::min<std::size_t>(5, file.size() - at)));
  const auto signature = signature_of(fixture("payload.prehashed.minisig"));
  const auto verified = ms::verify_digest(test_key(), signature, digest.finish());
  EXPECT_TRUE(verified) << verified.error().message;
  // A legacy signature paired with a default digest must not verify through verify_digest.
  EXPECT_FALSE(ms::verify_digest(test_key(), signature_of(fixture("payload.legacy.minisig")), ms::Digest{}));
}

TEST(Minisign, RefusesWhatWasNotSignedByTheKey) {
  const auto file = bytes(fixture("payload.bin"));
  auto tampered = file;
  // Flips the lowest bit of one byte, the smallest change a file can have.
  tampered[3] ^= 0x01;
  const std::string legacy = fixture("payload.legacy.minisig");
  const std::string prehashed = fixture("payload.prehashed.minisig");
  const std::string other = fixture("payload.other.minisig");

  // The other key's signature under our key id: the key id alone proves nothing.
  auto forged = signature_of(other);
  // The forged case has to fail on the signature check itself. Only a key id that differs gives
  // the "another key" message, as the case before it shows.
  forged.key_id = test_key().key_id;

  const struct {
    const char* what;
    ms::Signature signature;
    std::vector<std::uint8_t> file;
    const char* error;
  } cases[] = {
      {"legacy, a flipped byte", signature_of(legacy), tampered,
       "signature verification failed: the file does not match its signature"},
      {"prehashed, a flipped byte", signature_of(prehashed), tampered,
       "signature verification failed: the file does not match its signature"},
      {"prehashed, one byte more", signature_of(prehashed), [&] { auto f = file; f.push_back('\n'); return f; }(),
       "signature verification failed: the file does not match its signature"},
      {"legacy, an edited trusted comment",
       signature_of(replace_line(legacy, 2, "trusted comment: timestamp:2 file:payload.bin")), file,
       "signature verification failed: the trusted comment does not match its signature"},
      {"prehashed, an edited trusted comment", signature_of(replace_line(prehashed, 2, "trusted comment: ")), file,
       "signature verification failed: the trusted comment does not match its signature"},
      {"another key", signature_of(other), file,
       "the update is signed with another key: key id 358B56ED8FCD8C12, the configured key is A54FDF8A55C7BE2C"},
      {"another key under our key id", forged, file,
       "signature verification failed: the file does not match its signature"},
  };
  // Each case must fail with its exact message. The messages tell a changed file from a changed
  // trusted comment, so the trusted comment has its own check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verified = ms::verify(test_key(), c.signature, c.file);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, c.error);
  }
}

// Turns every "\n" into "\r\n" for the first case. The second case appends two blank lines, which
// must be allowed after the fourth line.
TEST(Minisign, ReadsLineEndsOfBothKindsAndTrailingBlankLines) {
  std::string crlf;
  for (char c : fixture("payload.legacy.minisig")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto file = bytes(fixture("payload.bin"));
  for (const std::string& text : {crlf, fixture("payload.legacy.minisig") + "\n\n"}) {
    const auto signature = ms::read_signature(text);
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_TRUE(ms::verify(test_key(), *signature, file));
  }
}

TEST(Minisign, NamesWhatIsWrongWithASignatureFile) {
  const std::string good = fixture("payload.prehashed.minisig");
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "invalid signature: expected 4 lines, found 0"},
      {good.substr(0, good.find("\ntrusted") + 1), "invalid signature: expected 4 lines, found 2"},
      {replace_line(good, 0, "comment: x"),
       "invalid signature: the first line must begin with \"untrusted comment: \""},
      {replace_line(good, 1, "RWQsvsdVit9Pp"), "invalid signature: the signature line is not 74 bytes of Base64"},
      {replace_line(good, 1, "not base64 at all!"), "invalid signature: the signature line is not 74 bytes of Base64"},
      {replace_line(good, 1,  // "Ex" instead of "ED"
                    "RXQsvsdVit9Ppb2uKQvYV4Mv2wYSC62nf+MOrvOFIxABnuoP+oTJLIZAmIDU6yGa+xH/vOuFV74gdsy2Z"
                    "xNHJYUZjYwP8k8Yvgk="),
       "invalid signature: unsupported signature algorithm"},
      {replace_line(good, 2, "timestamp:1 file:payload.bin"),
       "invalid signature: the third line must begin with \"trusted comment: \""},
      {replace_line(good, 3, "AAAA"), "invalid signature: the global signature is not 64 bytes of Base64"},
      {good + "more\n", "invalid signature: unexpected text after line 4"},
      {good + std::string(5000, '\n'), "invalid signature: the file is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto signature = ms::read_signature(c.text);
    ASSERT_FALSE(signature);
    EXPECT_EQ(signature.error().message, c.error);
  }
}

// Each malformed variant of the good public key file must be named by its own message. The
// one-line case shows the line count is checked before the first line's prefix.
TEST(Minisign, NamesWhatIsWrongWithAPublicKeyFile) {
  const std::string good = fixture("test.pub");
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"untrusted comment: x\n", "invalid public key: expected 2 lines, found 1"},
      {replace_line(good, 0, "minisign public key"),
       "invalid public key: the first line must begin with \"untrusted comment: \""},
      {replace_line(good, 1, "RWQsvsdVit9PpX5gYz5YlFwFmbPUpGGqBKrGE1Wc/czYfcGlrxfsZd"),
       "invalid public key: the key line is not 42 bytes of Base64"},
      {replace_line(good, 1, "RUQsvsdVit9PpX5gYz5YlFwFmbPUpGGqBKrGE1Wc/czYfcGlrxfsZdIO"),
       "invalid public key: unsupported key algorithm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto key = ms::read_public_key(c.text);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().message, c.error);
  }
}

}  // namespace
