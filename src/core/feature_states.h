#pragma once
// The feature states an App holds, by type. Filled before any thread that
// reads it starts; lookups take a lock so late additions stay safe. The
// states that own threads are stopped at quit, the latest put first.
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "core/jobs.h"

namespace morvi {

class FeatureStates {
 public:
  template <class T>
  void put(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    if constexpr (std::is_base_of_v<OwnsThreads, T>) owners_.push_back(state);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  void* find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(type);
    return it == states_.end() ? nullptr : it->second.get();
  }
  // Ends the threads of every state that owns some, by the deadline.
  void stop_all(Deadline deadline) {
    std::vector<std::shared_ptr<OwnsThreads>> owners;
    {
      std::lock_guard lock(mutex_);
      owners = owners_;
    }
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) (*it)->stop(deadline);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::shared_ptr<OwnsThreads>> owners_;
};

}  // namespace morvi
