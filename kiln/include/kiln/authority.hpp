#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln/permissions.hpp"
#include "kiln/result.hpp"

namespace kiln {

// A shell-style wildcard pattern (?, *, [...]) matched against a whole label,
// byte by byte and case-sensitively. "[!...]" and "[^...]" negate a class, a
// "]" first in a class is literal and a backslash escapes the next character.
class LabelPattern {
 public:
  static Result<LabelPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  // Either a run of any length or exactly one byte from a set; "?" is the
  // negated empty set and a literal a set of one.
  struct Step {
    bool any_run = false;
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;  // inclusive

    bool accepts(char c) const;
  };
  class Parser;

  LabelPattern(std::string text, std::vector<Step> steps)
      : text_(std::move(text)), steps_(std::move(steps)) {}

  std::string text_;
  std::vector<Step> steps_;
};

struct CommandGrant {
  enum class Context { local, remote };
  Context context = Context::local;
  std::string remote_url_pattern;  // only for remote grants
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::size_t> scope;
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};
using CommandScopes = std::map<std::size_t, ScopeValues>;
using GlobalScopes = std::map<std::string, ScopeValues, std::less<>>;

// Where a call came from, as the framework itself knows it.
struct CallOrigin {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;          // page served from the embedded files
  std::string_view page_url;   // for remote pages
};

// Decides which service commands a page may call. A default-made authority
// grants nothing.
class CommandAuthority {
 public:
  CommandAuthority() = default;
  CommandAuthority(CommandTable allowed, CommandTable denied);
  CommandAuthority(PermissionManifests manifests, CommandTable allowed, CommandTable denied, CommandScopes scopes,
                   GlobalScopes global_scopes);

  Result<std::vector<const CommandGrant*>> test(std::string_view full_name,
                                                const CallOrigin& origin) const;

  const CommandTable& allowed() const { return allowed_; }
  const CommandTable& denied() const { return denied_; }
  // Carried for the services; the test never reads them.
  const PermissionManifests& manifests() const { return manifests_; }
  const CommandScopes& scopes() const { return scopes_; }
  const GlobalScopes& global_scopes() const { return global_scopes_; }

 private:
  PermissionManifests manifests_;
  CommandTable allowed_;
  CommandTable denied_;
  CommandScopes scopes_;
  GlobalScopes global_scopes_;
};

}  // namespace kiln
