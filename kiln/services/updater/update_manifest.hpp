#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kiln/result.hpp"
#include "kiln/semver.hpp"
#include "updater/minisign.hpp"

// What the update server answers about the newest release (status 200):
//
//   {
//     "version":   "2.5.2",                  semantic version, required
//     "notes":     "What changed",           text, may be missing or null
//     "pub_date":  "2026-12-01T09:00:00Z",   text, may be missing or null
//     "url":       "https://.../zelk-trelvo", the new program file, https only
//     "signature": "dW50cnVzdGVk..."          Base64 of its minisign signature file
//   }
//
// Other members are ignored. "No update" is status 204 without a body.
namespace kiln {

struct UpdateManifest {
  SemanticVersion version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  minisign::Signature signature;
};

// The largest answer a check reads.
inline constexpr std::size_t max_manifest_size = 64 * 1024;

Result<UpdateManifest> read_update_manifest(std::string_view text);

struct EndpointValues {
  std::string_view target;
  std::string_view arch;
  std::string_view current_version;
};

// Fills "{{target}}", "{{arch}}" and "{{current_version}}", written plain or
// percent-encoded, with the values percent-encoded.
std::string fill_endpoint(std::string_view address, const EndpointValues& values);

// The address, if it is https; else an error naming `what`.
Result<std::string> https_address(std::string_view address, std::string_view what);

}  // namespace kiln
