#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace kiln {

// Something a page holds by number between calls (a found update, say).
class Resource {
 public:
  virtual ~Resource() = default;
};

// The resources pages hold, by id. Main thread only.
class ResourceTable {
 public:
  using Id = std::uint32_t;

  Id add(std::shared_ptr<Resource> resource) {
    const Id id = next_++;
    held_.emplace(id, std::move(resource));
    return id;
  }

  template <class T>
  std::shared_ptr<T> get(Id id) const {
    const auto found = held_.find(id);
    return found == held_.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
  }

  // False when no resource has that id.
  bool close(Id id) { return held_.erase(id) > 0; }

 private:
  std::map<Id, std::shared_ptr<Resource>> held_;
  Id next_ = 1;
};

}  // namespace kiln
