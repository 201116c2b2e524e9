/*
 * Checks the path helpers against fixed tables. The pure string functions are normalize, basename,
 * dirname, extname, join and resolve. Base-directory lookup runs against a fake environment, and
 * the plugin:path commands are called the way a page calls them, through a runtime fixture.
 * Results that can fail are flattened by shown into either their text or an "error: " line, so
 * each table row holds one expected string for success and failure alike. FakeEnvironment gives
 * the lookup functions closures over its own maps, and directory turns a directory name into that
 * expected string or "unknown".
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/generated_context.hpp"
#include "core/paths.hpp"
#include "support/runtime_fixture.hpp"

namespace {

namespace paths = kiln::core::paths;
using namespace std::string_literals;

// The answer as the page sees it: the text, or "error: " and the error's.
std::string shown(const kiln::Result<std::string>& result) {
  // A Result tests true only when it holds a value, so row "/a" for extname yields "error: path
  // \"/a\" has no extension" rather than throwing.
  return result ? *result : "error: " + result.error().message;
}

TEST(PathArithmetic, Normalize) {
  // Rows are input then expected output. A ".." above an absolute root is dropped ("/.." gives
  // "/"), while a relative path keeps its leading ".." segments ("../a/../../b" gives "../../b").
  // A path that normalizes to nothing becomes ".".
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a//b///c/", "/a/b/c"},
      {"a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"../a/../../b", "../../b"},
      {"a/..", "."},
      {"./", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/b/../../..", ".."},
      {"/a/b/../../..", "/"},
      {"...", "..."},
      {"a/.b/..c", "a/.b/..c"},
  };
  for (const auto& [path, normalized] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(paths::normalize(path), normalized);
  }
}

TEST(PathArithmetic, NamesAndParents) {
  struct Case {
    const char* path;
    std::string basename, dirname, extname;
  };
  // Each row is one path and its expected basename, dirname and extname. Trailing and repeated
  // slashes are ignored before the last segment is taken, so "a//b//" has basename "b" and parent
  // "a". A leading dot alone is no extension (".profile"), while a trailing dot gives an empty
  // one. A final "." or ".." segment has no file name, and the root, however many slashes it has,
  // has no parent.
  const Case cases[] = {
      {"/home/ada/report.pdf", "report.pdf", "/home/ada", "pdf"},
      {"/home/ada/", "ada", "/home", "error: path \"/home/ada/\" has no extension"},
      {"archive.tar.gz", "archive.tar.gz", ".", "gz"},
      {"a//b//", "b", "a", "error: path \"a//b//\" has no extension"},
      {"/a", "a", "/", "error: path \"/a\" has no extension"},
      {"//a", "a", "/", "error: path \"//a\" has no extension"},
      {".profile", ".profile", ".", "error: path \".profile\" has no extension"},
      {"dir/name.", "name.", "dir", ""},
      {"a/..", "error: path \"a/..\" has no file name", "a", "error: path \"a/..\" has no file name"},
      {".", "error: path \".\" has no file name", ".", "error: path \".\" has no file name"},
      {"/", "error: path \"/\" has no file name", "error: path \"/\" has no parent directory",
       "error: path \"/\" has no file name"},
      {"///", "error: path \"///\" has no file name", "error: path \"///\" has no parent directory",
       "error: path \"///\" has no file name"},
      {"", "error: path is empty", "error: path is empty", "error: path is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shown(paths::basename(c.path)), c.basename);
    EXPECT_EQ(shown(paths::dirname(c.path)), c.dirname);
    EXPECT_EQ(shown(paths::extname(c.path)), c.extname);
  }
}

TEST(PathArithmetic, BasenameDropsTheGivenExtension) {
  // Rows are path, extension to drop, expected name. The extension matches with or without its
  // dot, but "reportpdf" keeps "pdf" because no dot precedes it. A name made only of the extension
  // stays whole, and a two-part extension such as ".tar.gz" is removed in one step.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/a/report.pdf", ".pdf", "report"},     {"/a/report.pdf", "pdf", "report"},
      {"/a/report.pdf", ".txt", "report.pdf"}, {"/a/.pdf", ".pdf", ".pdf"},
      {"/a/report.pdf", "", "report.pdf"},     {"/a/report.tar.gz", ".tar.gz", "report"},
      {"/a/reportpdf", "pdf", "reportpdf"},
  };
  for (const auto& [path, ext, name] : cases) {
    SCOPED_TRACE(std::string(path) + " without " + ext);
    EXPECT_EQ(shown(paths::basename(path, ext)), name);
  }
}

TEST(PathArithmetic, NulCharactersAreRefused) {
  // The s suffix keeps the embedded NUL inside the std::string; a plain literal would end at it,
  // and the functions would only ever see "/etc/passwd".
  const std::string with_nul = "/etc/passwd\0.png"s;
  EXPECT_EQ(shown(paths::basename(with_nul)), "error: path contains a NUL character");
  EXPECT_EQ(shown(paths::dirname(with_nul)), "error: path contains a NUL character");
  EXPECT_EQ(shown(paths::extname(with_nul)), "error: path contains a NUL character");
  // A NUL in the extension argument is refused just like one in the path.
  EXPECT_EQ(shown(paths::basename("a.png", "\0png"s)), "error: path contains a NUL character");
  // check is the plain yes/no form of the same validation the three functions above run first.
  EXPECT_FALSE(paths::check(with_nul));
}

TEST(PathArithmetic, JoinConcatenatesWhileResolveStartsAfreshAtAnAbsolutePart) {
  using Parts = std::vector<std::string>;
  // Rows are parts, the join result, and the resolve result with "/work" as the current directory.
  // join concatenates, skips empty parts and normalizes. resolve restarts at the last absolute
  // part and starts relative parts from "/work", so three ".." from "/work" stop at "/".
  const std::tuple<Parts, const char*, const char*> cases[] = {
      {{"a", "b", "c"}, "a/b/c", "/work/a/b/c"},
      {{"/a", "/b"}, "/a/b", "/b"},
      {{"/a", "../b", "./c/"}, "/b/c", "/b/c"},
      {{"a", "", "b"}, "a/b", "/work/a/b"},
      {{}, ".", "/work"},
      {{"..", "..", ".."}, "../../..", "/"},
      {{"a/", "/b/"}, "a/b", "/b"},
  };
  for (const auto& [parts, joined, resolved] : cases) {
    SCOPED_TRACE(testing::PrintToString(parts));
    EXPECT_EQ(paths::join(parts), joined);
    EXPECT_EQ(paths::resolve(parts, "/work"), resolved);
  }
  EXPECT_TRUE(paths::is_absolute("/a"));
  EXPECT_FALSE(paths::is_absolute("a/b"));
  // An empty path counts as not absolute.
  EXPECT_FALSE(paths::is_absolute(""));
}

// An environment of a test's own: variables, files and the account's home.
struct FakeEnvironment {
  using Texts = std::map<std::string, std::string>;
  // Files default to none, so the user-dirs file is absent unless a test supplies it.
  explicit FakeEnvironment(Texts variables_given, Texts files_given = {})
      : variables(std::move(variables_given)), files(std::move(files_given)) {}

  Texts variables;
  Texts files;
  // Used when HOME is not absolute; reset it to model an account that has no home.
  std::optional<std::string> account_home = "/var/lib/account";

  // The closures capture this, so the returned environment reads the live maps and must not
  // outlive this object. The fixed identifier becomes the last segment of every app folder.
  paths::DirectoryEnvironment get() const {
    return {.variable = [this](const char* name) -> std::optional<std::string> {
              const auto found = variables.find(name);
              return found == variables.end() ? std::nullopt : std::optional(found->second);
            },
            .read_file = [this](const std::string& path) -> std::optional<std::string> {
              const auto found = files.find(path);
              return found == files.end() ? std::nullopt : std::optional(found->second);
            },
            .account_home = account_home,
            .identifier = "com.zelk.orvella"};
  }
};

// A name that base_directory_named does not know gives "unknown", so a misspelt or differently
// cased row fails visibly instead of passing as an error. relative, when given, is resolved inside
// the chosen folder.
std::string directory(const FakeEnvironment& environment, const char* name,
                      std::optional<std::string_view> relative = std::nullopt) {
  const auto which = paths::base_directory_named(name);
  if (!which) return "unknown";
  return shown(paths::resolve_directory(*which, relative, environment.get()));
}

TEST(BaseDirectories, DefaultsUnderTheHomeFolder) {
  const FakeEnvironment environment(FakeEnvironment::Texts{{"HOME", "/home/ada"}});
  // With only HOME set, each folder falls back to its usual place below it, and temp falls back to
  // /tmp. runtime has no default, and document needs the user-dirs file, which is absent here.
  // Names match exactly, so "Config" and "documents" are unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"home", "/home/ada"},
      {"config", "/home/ada/.config"},
      {"data", "/home/ada/.local/share"},
      {"localData", "/home/ada/.local/share"},
      {"cache", "/home/ada/.cache"},
      {"desktop", "/home/ada/Desktop"},
      {"temp", "/tmp"},
      {"appConfig", "/home/ada/.config/com.zelk.orvella"},
      {"appData", "/home/ada/.local/share/com.zelk.orvella"},
      {"appCache", "/home/ada/.cache/com.zelk.orvella"},
      {"appLog", "/home/ada/.local/state/com.zelk.orvella"},
      {"runtime", "error: no runtime directory: XDG_RUNTIME_DIR is not set"},
      {"document", "error: no document directory: XDG_DOCUMENTS_DIR is not set in /home/ada/.config/user-dirs.dirs"},
      {"Config", "unknown"},
      {"documents", "unknown"},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(directory(environment, name), path);
  }
}

TEST(BaseDirectories, VariablesWinWhenTheyAreAbsolute) {
  // Relative or empty variables are ignored in favour of the default. Absolute ones are
  // normalized, so "/etc/../cfg/" becomes "/cfg" and the trailing slash on HOME is dropped. The
  // app folders follow the overridden config and state folders.
  const FakeEnvironment environment({{"HOME", "/home/ada/"},
                                     {"XDG_CONFIG_HOME", "/etc/../cfg/"},
                                     {"XDG_DATA_HOME", "relative/data"},
                                     {"XDG_CACHE_HOME", ""},
                                     {"XDG_STATE_HOME", "/state"},
                                     {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                     {"TMPDIR", "/var/tmp"}});
  const std::pair<const char*, const char*> cases[] = {
      {"home", "/home/ada"},
      {"config", "/cfg"},
      {"data", "/home/ada/.local/share"},
      {"cache", "/home/ada/.cache"},
      {"runtime", "/run/user/1000"},
      {"temp", "/var/tmp"},
      {"appConfig", "/cfg/com.zelk.orvella"},
      {"appLog", "/state/com.zelk.orvella"},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(directory(environment, name), path);
  }
  // A HOME that is not absolute falls back to the account's home.
  const FakeEnvironment without_home(FakeEnvironment::Texts{{"HOME", "nowhere"}});
  EXPECT_EQ(directory(without_home, "config"), "/var/lib/account/.config");
  // A copy, so without_home keeps its account home.
  FakeEnvironment no_account = without_home;
  no_account.account_home.reset();
  EXPECT_EQ(directory(no_account, "home"), "error: no home directory: HOME is not set and the account has none");
}

TEST(BaseDirectories, UserFoldersComeFromTheUserDirsFile) {
  // The user-dirs file is read from the config folder, here /cfg taken from XDG_CONFIG_HOME. $HOME
  // expands to HOME and a backslash escapes a quote. The later of the two lines for the same key
  // wins, and a relative value counts as not set.
  const FakeEnvironment environment({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/cfg"}},
                                    {{"/cfg/user-dirs.dirs",
                                      "# written by xdg-user-dirs-update\n"
                                      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                      "XDG_DOWNLOAD_DIR=\"/data/Down\\\"loads\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                      "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                      "XDG_PUBLICSHARE_DIR=\"$HOME/\"\n"
                                      "XDG_TEMPLATES_DIR=\"relative/Vorlagen\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/Audio\"\n"}});
  // audio reads XDG_MUSIC_DIR, and "$HOME/" loses its trailing slash through normalization.
  const std::pair<const char*, const char*> cases[] = {
      {"desktop", "/home/ada/Schreibtisch"},
      {"document", "/home/ada/Dokumente"},
      {"download", "/data/Down\"loads"},
      {"audio", "/home/ada/Audio"},
      {"picture", "/home/ada/Bilder"},
      {"video", "/home/ada/Videos"},
      {"public", "/home/ada"},
      {"template", "error: no template directory: XDG_TEMPLATES_DIR is not set in /cfg/user-dirs.dirs"},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(directory(environment, name), path);
  }
}

TEST(BaseDirectories, AGivenPathStaysInsideTheFolder) {
  const FakeEnvironment environment(FakeEnvironment::Texts{{"HOME", "/home/ada"}});
  // The relative path is normalized inside appConfig. Empty or "." names the folder itself. Any
  // path whose normalized form climbs above the folder is refused, and absolute paths are refused
  // outright.
  const std::pair<const char*, const char*> cases[] = {
      {"logs/today.log", "/home/ada/.config/com.zelk.orvella/logs/today.log"},
      {"a/../b/./c/", "/home/ada/.config/com.zelk.orvella/b/c"},
      {"", "/home/ada/.config/com.zelk.orvella"},
      {".", "/home/ada/.config/com.zelk.orvella"},
      {"..", "error: path \"..\" leads out of the directory"},
      {"a/../../other", "error: path \"a/../../other\" leads out of the directory"},
      {"/etc/passwd", "error: path \"/etc/passwd\" must be relative to the directory"},
  };
  for (const auto& [relative, path] : cases) {
    SCOPED_TRACE(relative);
    EXPECT_EQ(directory(environment, "appConfig", relative), path);
  }
  // A NUL in the relative path is refused before any joining.
  EXPECT_EQ(directory(environment, "appConfig", "a\0b"s), "error: path contains a NUL character");
  // The identifier becomes a path segment, so one containing ".." is refused rather than used to
  // climb out of the data folder.
  auto bad_identifier = environment.get();
  bad_identifier.identifier = "../escape";
  EXPECT_EQ(shown(paths::base_directory(paths::BaseDirectory::app_data, bad_identifier)),
            "error: the application identifier \"../escape\" cannot name a directory");
}

// The commands as pages send them, through the real configuration's table.
TEST(PathCommands, AnswerThePage) {
  // Runs with empty builder parts and the generated configuration, whose command table routes the
  // plugin:path|… calls.
  kiln::testing::RuntimeFixture fixture({}, zt::generated_context());
  struct Case {
    const char* command;
    nlohmann::json args;
    bool ok;
    const char* text;
  };
  // Each row is a command, its JSON arguments, whether it succeeds, and the exact answer text.
  // Success texts are JSON, so strings keep their quotes, while failure texts are bare messages. A
  // null ext acts as if none were given. Argument types and required fields are checked before the
  // command itself runs.
  const Case cases[] = {
      {"basename", {{"path", "/a/b.txt"}, {"ext", "txt"}}, true, R"("b")"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, true, R"("b.txt")"},
      {"dirname", {{"path", "/a/b.txt"}}, true, R"("/a")"},
      {"extname", {{"path", "/a/b.txt"}}, true, R"("txt")"},
      {"is_absolute", {{"path", "/a"}}, true, "true"},
      {"normalize", {{"path", "a/../b"}}, true, R"("b")"},
      {"normalize", {{"path", ""}}, false, "path is empty"},
      {"join", {{"paths", {"a", "b"}}}, true, R"("a/b")"},
      {"join", {{"paths", {"a", "b\0"s}}}, false, "path contains a NUL character"},
      {"join", {{"paths", "a"}}, false, "invalid arguments for plugin:path|join: field `paths` must be an array"},
      {"resolve", {{"paths", {"/x", "y"}}}, true, R"("/x/y")"},
      {"resolve_directory", {{"directory", "nowhere"}}, false, "unknown directory \"nowhere\""},
      {"resolve_directory",
       {{"directory", "temp"}, {"path", "/etc"}},
       false,
       "path \"/etc\" must be relative to the directory"},
      {"resolve_directory",
       {},
       false,
       "invalid arguments for plugin:path|resolve_directory: missing field `directory`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto answer = fixture.call("plugin:path|"s + c.command, c.args);
    // Stops this row before ok and text are read from an answer that never settled.
    ASSERT_TRUE(answer.settled);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.text, c.text);
  }
  // Relative parts start from the process's working directory.
  const auto resolved = fixture.call("plugin:path|resolve", {{"paths", {"x"}}});
  // The answer is a JSON string, so it is parsed before being compared with the working directory
  // plus "/x".
  EXPECT_EQ(nlohmann::json::parse(resolved.text), std::filesystem::current_path().string() + "/x");
}

}  // namespace
