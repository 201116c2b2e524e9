/*
 * Reads the update server's JSON answer into an UpdateManifest, fills the placeholders of an
 * endpoint address, and accepts only https addresses. read_update_manifest rejects documents that
 * are too large or are not JSON objects, and requires version, url and signature as strings. It
 * then parses the version, normalizes the url through https_address, and decodes the signature
 * from Base64 for minisign::read_signature. fill_endpoint percent-encodes each value and
 * substitutes it for both the plain and the percent-encoded spellings of its placeholder.
 */
#include "updater/update_manifest.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "kiln/web_address.hpp"

namespace kiln {
namespace {

constexpr std::string_view manifest_error = "invalid update manifest: ";

// A missing or null member is an error only when required; otherwise it gives a null pointer. A
// member that is present but not a string is an error either way.
Result<const nlohmann::json*> member(const nlohmann::json& document, const char* name, bool required) {
  const auto found = document.find(name);
  if (found == document.end() || found->is_null()) {
    if (required) return fail(std::string(manifest_error) + "missing field `" + name + "`");
    return nullptr;
  }
  if (!found->is_string()) return fail(std::string(manifest_error) + "field `" + name + "` must be a string");
  return &*found;
}

std::string percent_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Keeps letters, digits, '-', '.', '_' and '~'. Every other byte becomes '%' followed by two
    // uppercase hex digits, so a space gives "%20" and '/' gives "%2F".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again in the
  // same pass.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

Result<UpdateManifest> read_update_manifest(std::string_view text) {
  if (text.size() > max_manifest_size) return fail(std::string(manifest_error) + "the document is too large");
  // Parsing without exceptions gives a discarded value on malformed input, which the next line
  // checks.
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return fail(std::string(manifest_error) + "not a JSON document");
  if (!document.is_object()) return fail(std::string(manifest_error) + "not a JSON object");

  UpdateManifest manifest;
  const char* names[] = {"version", "notes", "pub_date", "url", "signature"};
  const bool required[] = {true, false, false, true, true};
  const nlohmann::json* fields[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    auto found = member(document, names[i], required[i]);
    if (!found) return std::unexpected(found.error());
    fields[i] = *found;
  }

  auto version = parse_semantic_version(fields[0]->get_ref<const std::string&>());
  if (!version) return fail(std::string(manifest_error) + "field `version`: " + version.error().message);
  manifest.version = std::move(*version);
  if (fields[1]) manifest.notes = fields[1]->get<std::string>();
  if (fields[2]) manifest.pub_date = fields[2]->get<std::string>();
  auto url = https_address(fields[3]->get_ref<const std::string&>(), "the download address");
  if (!url) return std::unexpected(url.error());
  manifest.url = std::move(*url);

  const auto& encoded = fields[4]->get_ref<const std::string&>();
  // Four Base64 characters decode to at most three bytes. For 100 characters this gives 75 + 3 =
  // 78 bytes, which leaves room to spare.
  std::vector<unsigned char> file(encoded.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // `end` must reach the end of the text, so trailing characters that are not Base64 make the
  // field invalid instead of being ignored.
  if (sodium_base642bin(file.data(), file.size(), encoded.data(), encoded.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != encoded.data() + encoded.size())
    return fail(std::string(manifest_error) + "field `signature` is not Base64");
  auto signature = minisign::read_signature(std::string_view(reinterpret_cast<const char*>(file.data()), length));
  if (!signature) return fail(std::string(manifest_error) + "field `signature`: " + signature.error().message);
  manifest.signature = std::move(*signature);
  return manifest;
}

std::string fill_endpoint(std::string_view address, const EndpointValues& values) {
  std::string out(address);
  const std::pair<std::string_view, std::string_view> names[] = {
      {"target", values.target}, {"arch", values.arch}, {"current_version", values.current_version}};
  for (const auto& [name, value] : names) {
    const std::string encoded = percent_encode(value);
    const std::string plain = "{{" + std::string(name) + "}}";
    replace_all(out, plain, encoded);
    // Both letter cases of the encoded braces are matched, since percent-encoding may use either.
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", encoded);
    replace_all(out, "%7b%7b" + std::string(name) + "%7d%7d", encoded);
  }
  return out;
}

Result<std::string> https_address(std::string_view address, std::string_view what) {
  const auto parsed = parse_web_address(address);
  if (!parsed) return fail(std::string(what) + " is not a web address: " + std::string(address));
  if (parsed->scheme != "https") return fail(std::string(what) + " must use https: " + std::string(address));
  // Returns the parser's normalized form, not the text as given.
  return parsed->serialize();
}

}  // namespace kiln
