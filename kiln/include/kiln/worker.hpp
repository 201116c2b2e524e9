#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kiln {

// A thread of its own that runs jobs one at a time, in the order they were
// posted. Destruction runs what is queued, then joins.
class SerialWorker {
 public:
  explicit SerialWorker(std::string name = "kiln-worker");
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::string name_;
  std::thread thread_;
};

}  // namespace kiln
