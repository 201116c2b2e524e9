/*
 * Runs the startup probe and the built program as child processes, gathers all they write to
 * standard error through a pipe, and checks that text together with how each one ended. run gives
 * each child a fresh runtime folder in its environment, reads the pipe to end of file, then waits
 * for the child and removes the folder. Tests that hand over an environment holding only PATH
 * leave the child without a display, so its start fails at GTK after any checks made before the
 * window system.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Filled by run: status from waitpid, err the child's whole standard error in the order written.
struct Outcome {
  int status = -1;  // exit status, or -signal
  std::string err;
};

// Every run gets a runtime folder of its own: programs started at once with
// the same one would take each other for a running instance and hand over.
std::vector<char*> with_own_runtime_folder(char** env, std::string& setting) {
  // mkdtemp replaces the six X's in place, so the pattern must be a writable array rather than a
  // string literal.
  char pattern[] = "/tmp/zt-process-run-XXXXXX";
  setting = std::string("XDG_RUNTIME_DIR=") + mkdtemp(pattern);
  std::vector<char*> out;
  // 16 is the length of "XDG_RUNTIME_DIR=", so any inherited runtime folder is dropped and the
  // child sees only the new one.
  for (char** entry = env; *entry != nullptr; ++entry)
    if (std::string_view(*entry).substr(0, 16) != "XDG_RUNTIME_DIR=") out.push_back(*entry);
  // Points into the caller's string, which must stay alive until the spawn has copied the
  // environment.
  out.push_back(setting.data());
  out.push_back(nullptr);
  return out;
}

Outcome run(const char* program, const std::vector<std::string>& arguments, char** given_env) {
  std::string runtime_setting;
  std::vector<char*> env = with_own_runtime_folder(given_env, runtime_setting);
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard error becomes the pipe's write end and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  EXPECT_EQ(posix_spawn(&child, program, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write end, or read below would never see end of file while the
  // child runs on.
  close(pipe_fds[1]);
  Outcome outcome;
  std::array<char, 4096> buffer{};
  // Reads until read returns 0, once every write end is closed, usually as the child exits, or -1
  // on error.
  for (ssize_t n; (n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0;)
    outcome.err.append(buffer.data(), static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int raw = 0;
  waitpid(child, &raw, 0);
  // Example: exit(101) gives 101, while death by SIGABRT gives -6, matching -SIGABRT in the tests.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  // substr(16) strips the "XDG_RUNTIME_DIR=" prefix, leaving the folder made above.
  std::filesystem::remove_all(runtime_setting.substr(16));
  return outcome;
}

// Passes this test's own environment, apart from the runtime folder that run replaces.
Outcome run_probe(const char* mode) { return run(ZT_STARTUP_PROBE, {mode}, environ); }

TEST(StartupProcess, FailedContextIsOneLineAndStatus101) {
  struct Case {
    const char* mode;
    const char* line;
  };
  for (const auto& c : {
           Case{"context-fatal",
                "the generated application context failed during its creation: invalid package version: unexpected "
                "end of text\n"},
           Case{"context-throws", "the generated application context failed during its creation: no window record\n"},
       }) {
    SCOPED_TRACE(c.mode);
    const auto outcome = run_probe(c.mode);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.err, c.line);
  }
}

TEST(StartupProcess, MemoryExhaustionNamesTheSizeAndEndsAtOnce) {
  const auto outcome = run_probe("out-of-memory");
  // 4611686018427387904 is 1 << 62, the size exhaust_memory asks for.
  EXPECT_EQ(outcome.err, "memory allocation of 4611686018427387904 bytes failed\n");
  EXPECT_EQ(outcome.status, -SIGABRT);
}

TEST(StartupProcess, FatalStopOnAWorkerEndsTheProcessWith101) {
  const auto outcome = run_probe("fatal-from-worker");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.err, "worker: gave up\n");
}

TEST(StartupProcess, ProgramWithoutAWindowSystemFailsToBuildWith101) {
  std::array<char*, 2> no_display{const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  // An environment holding only PATH gives the program no display.
  const auto outcome = run(ZT_PROGRAM, {"prod"}, no_display.data());
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.err, "error while running application: failed to initialise GTK: no display available\n");
}

// The services are set up before the window system is reached, so even
// without a display the refused command line is told first; then the start
// goes on (here to the missing display).
TEST(StartupProcess, RefusedCommandLineIsToldOnStandardErrorBeforeTheStartGoesOn) {
  const std::string accepted = "; the first argument may be one of: prod, uat, stg, qa\n";
  const std::string no_window = "error while running application: failed to initialise GTK: no display available\n";
  const std::string invalid = "invalid value '";
  const std::string possible = "' for '<endpoint>' [possible values: prod, uat, stg, qa]";
  struct Case {
    std::vector<std::string> args;
    std::string told;
  };
  // The last two cases are accepted command lines, so only the display failure is expected.
  for (const auto& c : {
           Case{{"PROD"}, "zelk-trelvo: " + invalid + "PROD" + possible + accepted},
           Case{{"-e", "prod"}, "zelk-trelvo: unexpected argument '-e' found" + accepted},
           Case{{"prod", "extra"}, "zelk-trelvo: unexpected argument 'extra' found" + accepted},
           Case{{"--help"}, "zelk-trelvo: unexpected argument '--help' found" + accepted},
           // Not UTF-8: told with the replacement character in its place.
           Case{{"pr\xFFod"}, "zelk-trelvo: " + invalid + "pr\xEF\xBF\xBDod" + possible + accepted},
           Case{{"prod"}, ""},
           Case{{}, ""},
       }) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    std::array<char*, 2> no_display{const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    const auto outcome = run(ZT_PROGRAM, c.args, no_display.data());
    EXPECT_EQ(outcome.err, c.told + no_window);
    EXPECT_EQ(outcome.status, 101);
  }
}

// Checked before the window system is reached, like the command line.
TEST(StartupProcess, UnwritablePageDataFoldersAreToldOneLineEach) {
  char pattern[] = "/tmp/zt-page-data-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string file = root + "/file";  // below a file no folder can be made, not even by the superuser
  { FILE* made = std::fopen(file.c_str(), "w"); std::fclose(made); }
  const std::string data = "XDG_DATA_HOME=" + file + "/data";
  const std::string cache = "XDG_CACHE_HOME=" + file + "/cache";
  const std::string writable_cache = "XDG_CACHE_HOME=" + root + "/cache";
  const std::string no_window = "error while running application: failed to initialise GTK: no display available\n";
  const auto told = [&](const std::string& folder) {
    return "zelk-trelvo: cannot write " + folder +
           "/zelk-trelvo (Not a directory): what pages store, such as a sign-in, will not be kept\n";
  };
  struct Case {
    std::string cache_setting;
    std::string err;
  };
  // The first case makes only the data folder unwritable; the second makes both, and the data
  // folder is told before the cache folder.
  for (const auto& c : {Case{writable_cache, told(file + "/data") + no_window},
                        Case{cache, told(file + "/data") + told(file + "/cache") + no_window}}) {
    SCOPED_TRACE(c.cache_setting);
    std::array<char*, 4> env{const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(data.c_str()),
                             const_cast<char*>(c.cache_setting.c_str()), nullptr};
    const auto outcome = run(ZT_PROGRAM, {"prod"}, env.data());
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 101);
  }
  std::remove(file.c_str());
  rmdir((root + "/cache").c_str());
  rmdir(root.c_str());
}

}  // namespace
