#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiln/command.hpp"

namespace kiln {

class SerialWorker;

struct UpdaterOptions {
  std::map<std::string, std::string> headers;
  std::optional<std::string> target;
  // For installers of other platforms; here the update is the program file itself.
  std::vector<std::string> installer_args;
  std::optional<std::string> pubkey;  // else the configured one
};

// Checks the configured endpoints for a newer signed release and installs it
// over the running program. Commands:
//   check                           -> {rid, version, date, body} or null
//   download {rid, onEvent}         fetches and verifies the file; progress on the channel
//   install {rid}                   puts the verified file in place of the program
//   download_and_install {rid, onEvent}
// Progress messages: {event:"Started",data:{contentLength}}, then
// {event:"Progress",data:{chunkLength}} as bytes arrive, then {event:"Finished"}.
class UpdaterService final : public CommandService {
 public:
  explicit UpdaterService(UpdaterOptions options = {});
  ~UpdaterService() override;

  Result<> setup(App& app) override;
  void on_exit(App& app, int status) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<SerialWorker> worker_;
};


}  // namespace kiln
