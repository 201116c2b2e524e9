#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "kiln/result.hpp"
#include "updater/minisign.hpp"
#include "updater/update_manifest.hpp"

namespace kiln {

// The largest update file a download accepts.
inline constexpr std::uint64_t max_update_size = 512ull * 1024 * 1024;

struct UpdateDownload {
  const UpdateManifest& manifest;
  const minisign::PublicKey& key;
  const std::map<std::string, std::string>& headers;
  const std::atomic<bool>* cancelled = nullptr;
  // {event:"Started",data:{contentLength}}, {event:"Progress",data:{chunkLength}}..., {event:"Finished"}
  std::function<void(nlohmann::json)> progress;
};

// Streams the release's file into a temporary file without a name, then
// checks its signature (blocking; for a thread of its own). Answers the open
// verified file, read from its start by whoever installs it; a file that
// fails the check is closed, which deletes it.
Result<int> download_update(const UpdateDownload& request);

}  // namespace kiln
