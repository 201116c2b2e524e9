/*
 * Runs a context factory on its own pthread with a fixed stack size and name, and waits for it.
 * The thread fills the caller's Job with either the context or a failure text, and the join makes
 * those writes visible before they are read.
 */
#include "context_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "kiln/fatal.hpp"

namespace zt {
namespace {

struct Job {
  kiln::AppContext (*factory)();
  std::optional<kiln::AppContext> context;
  std::string failure;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  kiln::FatalStopScope scope;
  try {
    job->context.emplace(job->factory());
  } catch (const kiln::FatalError& error) {
    job->failure = error.what + ": " + error.error;
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::expected<kiln::AppContext, ContextThreadError> run_on_context_thread(kiln::AppContext (*factory)()) {
  Job job{factory, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A refused stack size skips pthread_create and is reported as a spawn error, the same as a
  // failed create.
  int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(ContextThreadError{ContextThreadError::Kind::spawn, std::strerror(error)});
  pthread_setname_np(thread, context_thread_name);
  pthread_join(thread, nullptr);
  if (!job.context)
    return std::unexpected(ContextThreadError{ContextThreadError::Kind::failed, std::move(job.failure)});
  return std::move(*job.context);
}

void report_context_failure(const std::string& detail) {
  std::string line = "the generated application context failed during its creation";
  if (!detail.empty()) line += ": " + detail;
  // Newlines become spaces so the report stays on one line.
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  // Flushing stdout first keeps its pending output ahead of this line; _Exit then ends without
  // running exit handlers or destructors.
  std::fflush(stdout);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(kiln::fatal_exit_status);
}

}  // namespace zt
