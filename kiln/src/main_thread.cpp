/*
 * Records which thread is the main one and holds an optional poster that hands jobs to it; posting
 * returns false while no poster is set. require_main_thread aborts off the main thread only in
 * builds without NDEBUG.
 */
#include "main_thread.hpp"

#include <mutex>
#include <thread>

namespace kiln::detail {
namespace {

std::thread::id main_thread_id;
std::mutex poster_mutex;
std::function<void(std::function<void()>)> poster;

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

// Until mark_main_thread runs, the stored id is the default one, which no running thread has, so
// this returns false everywhere.
bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void set_main_thread_poster(std::function<void(std::function<void()>)> new_poster) {
  std::lock_guard lock(poster_mutex);
  poster = std::move(new_poster);
}

bool post_to_main_thread(std::function<void()> job) {
  std::lock_guard lock(poster_mutex);
  if (!poster) return false;
  poster(std::move(job));
  return true;
}

}  // namespace kiln::detail

#include <cstdio>
#include <cstdlib>

#include "kiln/thread.hpp"

namespace kiln {

void require_main_thread([[maybe_unused]] const char* function) {
#ifndef NDEBUG
  if (detail::on_main_thread()) return;
  std::fprintf(stderr, "%s called off the main thread\n", function);
  std::abort();
#endif
}

}  // namespace kiln
