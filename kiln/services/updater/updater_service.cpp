/*
 * Provides the updater commands check, download, install and download_and_install. setup reads the
 * endpoints and public key from the "updater" settings and records a configuration problem in
 * State instead of failing. Each command's work runs on one serial worker, which shares State
 * through a shared pointer. check registers a newer release as an Update resource whose id later
 * commands pass back; download keeps the verified file in that Update, and install puts it over
 * the running program's file. on_exit raises the shared cancel flag, which transfers and queued
 * jobs observe.
 */
#include "updater/updater_service.hpp"

#include <unistd.h>

#include <atomic>

#include "kiln/app.hpp"
#include "kiln/builder.hpp"
#include "kiln/worker.hpp"
#include "updater/http_client.hpp"
#include "updater/minisign.hpp"
#include "updater/replace_file.hpp"
#include "updater/update_download.hpp"
#include "updater/update_manifest.hpp"

namespace kiln {

struct UpdaterService::State {
  UpdaterOptions options;
  std::vector<std::string> endpoints;
  minisign::PublicKey key;
  std::optional<Error> unusable;  // what is wrong with the configuration
  SemanticVersion current;
  // Set by on_exit. It is passed to every HTTP transfer and checked by each job before it runs.
  std::atomic<bool> cancelled{false};
};

namespace {

using State = UpdaterService::State;

#if defined(__x86_64__)
// Chosen at compile time, so {{arch}} names the processor the program was built for.
constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view arch = "aarch64";
#elif defined(__i386__)
constexpr std::string_view arch = "i686";
#elif defined(__arm__)
constexpr std::string_view arch = "armv7";
#else
#error "unknown processor architecture"
#endif

constexpr HttpLimits check_limits{.connect = std::chrono::seconds(10),
                                  .total = std::chrono::seconds(30),
                                  .stall = std::chrono::seconds(15),
                                  .max_size = max_manifest_size};

// A found update. Only the worker thread touches it after it was made.
struct Update final : Resource {
  explicit Update(UpdateManifest m) : manifest(std::move(m)) {}
  ~Update() override { drop_file(); }
  // Closing the unnamed file deletes it; -1 then marks that no download is held.
  void drop_file() {
    if (file >= 0) ::close(file);
    file = -1;
  }

  UpdateManifest manifest;
  int file = -1;  // the verified download; it has no name, so closing it deletes it
};

struct DownloadArgs {
  ResourceTable::Id rid = 0;
  std::uint64_t onEvent = 0;
};
KILN_ARGS(DownloadArgs, rid, onEvent)

struct InstallArgs {
  ResourceTable::Id rid = 0;
};
KILN_ARGS(InstallArgs, rid)

Result<std::optional<UpdateManifest>> check_endpoint(const State& state, const std::string& address) {
  std::string body;
  const HttpSink sink{
      .started = [](long status, std::optional<std::uint64_t>) -> Result<> {
        // A 204 status is accepted and means no update; any status other than 200 or 204 is an
        // error.
        if (status != 200 && status != 204) return fail("the update server answered status " + std::to_string(status));
        return {};
      },
      .write = [&body](std::span<const std::uint8_t> piece) -> Result<> {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
      }};
  auto headers = state.options.headers;
  // try_emplace leaves an Accept header from the options in place and adds one only when none is
  // configured.
  headers.try_emplace("Accept", "application/json");
  const auto status = http_get({address, std::move(headers), check_limits, &state.cancelled}, sink);
  if (!status) return fail("update check failed: " + status.error().message);
  // On a 204 answer the body is not parsed, and the result holds no manifest.
  if (*status == 204) return std::nullopt;
  auto manifest = read_update_manifest(body);
  if (!manifest) return std::unexpected(manifest.error());
  return std::optional(std::move(*manifest));
}

// The newest release the endpoints offer, tried in order until one answers.
Result<std::optional<UpdateManifest>> check(const State& state) {
  if (state.unusable) return std::unexpected(*state.unusable);
  Error last{"update check failed: no update endpoint is configured"};
  const std::string current = to_string(state.current);
  // An endpoint that gives a bad address or fails is skipped, and its error is kept. The first
  // endpoint that answers, with or without an update, ends the loop. With no endpoints, the
  // default error is returned.
  for (const auto& endpoint : state.endpoints) {
    const auto address = https_address(
        fill_endpoint(endpoint, {state.options.target.value_or("linux"), arch, current}), "the update address");
    if (!address) {
      last = address.error();
      continue;
    }
    auto found = check_endpoint(state, *address);
    if (found) return found;
    last = found.error();
  }
  return std::unexpected(last);
}

Result<> download(const State& state, Update& update, const Channel& channel) {
  // A file from an earlier download is dropped first, so a repeated download replaces it instead
  // of leaving two.
  update.drop_file();
  auto file = download_update({.manifest = update.manifest,
                               .key = state.key,
                               .headers = state.options.headers,
                               .cancelled = &state.cancelled,
                               .progress = [&channel](nlohmann::json message) { channel.send(std::move(message)); }});
  if (!file) return std::unexpected(file.error());
  update.file = *file;
  return {};
}

Result<> install(Update& update) {
  if (update.file < 0) return fail("the update has not been downloaded");
  // replace_file copies the source from its start, so an update already installed can be installed
  // again.
  return replace_file(executable_path(), update.file);
}

nlohmann::json describe(ResourceTable::Id rid, const UpdateManifest& manifest) {
  return {{"rid", rid},
          {"version", to_string(manifest.version)},
          {"date", manifest.pub_date ? nlohmann::json(*manifest.pub_date) : nlohmann::json(nullptr)},
          {"body", manifest.notes}};
}

}  // namespace

UpdaterService::UpdaterService(UpdaterOptions options)
    : state_(std::make_shared<State>()), worker_(std::make_unique<SerialWorker>("kiln-updater")) {
  state_->options = std::move(options);

  commands().on_deferred("check", [this](Call& call, NoArgs) {
    worker_->post([state = state_, &app = call.app, responder = call.responder] {
      auto found = check(*state);
      if (!found) return responder.reject(found.error().message);
      // A release that is not newer than the running version, whether equal or older, resolves to
      // null as if none were found.
      if (!*found || compare_precedence((*found)->version, state->current) <= 0) return responder.resolve(nullptr);
      // The Update resource is created and added through app.post, not on the worker.
      app.post([&app, responder, manifest = std::move(**found)]() mutable {
        auto update = std::make_shared<Update>(std::move(manifest));
        const auto rid = app.resources().add(update);
        responder.resolve(describe(rid, update->manifest));
      });
    });
  });

  // Each job runs on the worker; the update it works on was looked up here, on the main thread.
  const auto with_update = [this](Call& call, ResourceTable::Id rid,
                                  std::function<Result<>(State&, Update&)> job) {
    auto update = call.app.resources().get<Update>(rid);
    // When no Update is found for the id, the call is rejected at once and never reaches the
    // worker.
    if (!update) return call.responder.reject("no update with id " + std::to_string(rid));
    worker_->post([state = state_, update, responder = call.responder, job = std::move(job)] {
      // A job still queued when on_exit set the flag is rejected without running.
      if (state->cancelled) return responder.reject("cancelled");
      auto done = job(*state, *update);
      if (!done) return responder.reject(done.error().message);
      responder.resolve(nullptr);
    });
  };
  commands()
      .on_deferred<DownloadArgs>("download",
                                 [with_update](Call& call, DownloadArgs args) {
                                   with_update(call, args.rid,
                                               [channel = call.channel(args.onEvent)](State& state, Update& update) {
                                                 return download(state, update, channel);
                                               });
                                 })
      .on_deferred<InstallArgs>("install",
                                [with_update](Call& call, InstallArgs args) {
                                  with_update(call, args.rid, [](State&, Update& update) { return install(update); });
                                })
      .on_deferred<DownloadArgs>("download_and_install", [with_update](Call& call, DownloadArgs args) {
        with_update(call, args.rid, [channel = call.channel(args.onEvent)](State& state, Update& update) -> Result<> {
          // install runs only after this download has succeeded.
          if (auto downloaded = download(state, update, channel); !downloaded) return downloaded;
          return install(update);
        });
      });
}

UpdaterService::~UpdaterService() = default;

Result<> UpdaterService::setup(App& app) {
  State& state = *state_;
  state.current = app.context().package.version;
  const auto& services = app.context().settings.services;
  const auto settings = services.find("updater");
  const auto unusable = [&](const std::string& why) {
    state.unusable = Error{"invalid updater configuration: " + why};
    return Result<>{};
  };
  // A broken configuration must not stop the program: checks report it instead.
  if (settings == services.end() || !settings->second.is_object()) return unusable("no \"updater\" settings");
  const auto& endpoints = settings->second.value("endpoints", nlohmann::json());
  if (!endpoints.is_array()) return unusable("\"endpoints\" must be a list of addresses");
  for (const auto& endpoint : endpoints) {
    if (!endpoint.is_string()) return unusable("\"endpoints\" must be a list of addresses");
    state.endpoints.push_back(endpoint.get<std::string>());
  }
  std::string pubkey;
  // A key given in the options overrides the one in the settings.
  if (state.options.pubkey) {
    pubkey = *state.options.pubkey;
  } else if (const auto& configured = settings->second.value("pubkey", nlohmann::json()); configured.is_string()) {
    pubkey = configured.get<std::string>();
  } else {
    return unusable("\"pubkey\" must be a text");
  }
  auto key = minisign::read_public_key_base64(pubkey);
  // A key that cannot be read also makes the updater unusable, with the reader's message.
  if (!key) return unusable(key.error().message);
  state.key = *key;
  return {};
}

void UpdaterService::on_exit(App&, int) {
  // A transfer in progress ends at its next progress call; nothing is installed after this.
  state_->cancelled = true;
  worker_.reset();
}

}  // namespace kiln
