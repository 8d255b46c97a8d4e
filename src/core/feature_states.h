#pragma once
// The feature states an App holds, by type. Filled before any thread that
// reads it starts; lookups take a lock so late additions stay safe.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace morvi {

class FeatureStates {
 public:
  template <class T>
  void put(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  void* find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(type);
    return it == states_.end() ? nullptr : it->second.get();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace morvi
