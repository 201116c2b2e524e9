#pragma once

#include <functional>

namespace kiln::detail {

void mark_main_thread();
bool on_main_thread();

// While a loop runs, fatal stops from other threads are carried to it.
void set_main_thread_poster(std::function<void(std::function<void()>)> poster);
bool post_to_main_thread(std::function<void()> job);

}  // namespace kiln::detail
