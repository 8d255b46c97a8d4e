#pragma once
// An App for tests: records events and window operations, runs posted work
// at once, and keeps its data folder where the test says.
#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/feature_states.h"
#include "platform/fake/fake_platform.h"

namespace morvi {
struct Trade2;
struct RatesState;
}  // namespace morvi

namespace morvi::test {

struct RecordedEvent {
  std::string target;  // "" for every window
  std::string name;
  OrderedJson payload;
};

class FakeApp : public App {
 public:
  // Holds a fresh instance of every long-lived feature, as the program
  // does; a test that needs its own puts it with put_feature.
  FakeApp();
  // Stops the features' threads and waits for them, before anything they
  // use goes.
  ~FakeApp() override;

  template <class T>
  void put_feature(std::shared_ptr<T> feature) {
    features_.put<T>(std::move(feature));
  }
  AppState& state() override { return state_; }
  Platform& platform() override { return platform_; }
  FakePlatform& fake() { return platform_; }

  void emit(std::string_view event, const OrderedJson& payload) override { record("", event, payload); }
  void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) override {
    record(std::string(label), event, payload);
  }
  void show_window(std::string_view label, Activation activation) override {
    op(std::string(activation == Activation::activate ? "show+focus " : "show ") + std::string(label));
  }
  void hide_window(std::string_view label) override { op("hide " + std::string(label)); }
  void set_ignore_cursor(std::string_view label, bool ignore) override {
    op("ignore_cursor " + std::string(label) + (ignore ? " on" : " off"));
  }
  void move_window(std::string_view label, int x, int y) override {
    op("move " + std::string(label) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  WindowId native_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto it = native_windows_.find(std::string(label));
    return it == native_windows_.end() ? 0 : it->second;
  }
  void show_main_window() override { op("show_main"); }
  void post(std::function<void()> f) override { f(); }
  void exit(int code) override { op("exit " + std::to_string(code)); }
  std::optional<std::filesystem::path> data_dir() override { return data_dir_; }
  // Records "open <path>" and answers what the test set (success at first).
  Result<void> open_path(const std::filesystem::path& path) override {
    op("open " + path.string());
    std::lock_guard lock(mutex_);
    if (open_error_) return fail(*open_error_);
    return {};
  }
  void set_open_error(std::optional<std::string> e) {
    std::lock_guard lock(mutex_);
    open_error_ = std::move(e);
  }

  void set_data_dir(std::optional<std::filesystem::path> d) { data_dir_ = std::move(d); }
  // The trade and rate states; built on first use, pointed at a closed
  // loopback port so that nothing leaves the machine, unless a test gives
  // its own.
  void set_trade2(std::shared_ptr<Trade2> t);
  void set_rates(std::shared_ptr<RatesState> r);
  // Makes a window "exist" for native_window(); none does until then.
  void set_native_window(std::string label, WindowId id) {
    std::lock_guard lock(mutex_);
    native_windows_[std::move(label)] = id;
  }

  std::vector<RecordedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> ops() {
    std::lock_guard lock(mutex_);
    return ops_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    ops_.clear();
  }

 protected:
  void* find_feature_state(std::type_index type) override;

 private:
  Trade2& trade2();
  RatesState& rates();

  void record(std::string target, std::string_view name, const OrderedJson& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(target), std::string(name), payload});
  }
  void op(std::string s) {
    std::lock_guard lock(mutex_);
    ops_.push_back(std::move(s));
  }

  AppState state_;
  FakePlatform platform_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::string> open_error_;
  std::mutex states_mutex_;
  std::shared_ptr<Trade2> trade2_;
  std::shared_ptr<RatesState> rates_;
  std::map<std::string, WindowId> native_windows_;
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> ops_;
  FeatureStates features_;
};

// A FakeApp whose platform may be a real backend (benchmarks on X11).
class PlatformApp : public FakeApp {
 public:
  explicit PlatformApp(std::unique_ptr<Platform> real = nullptr) : real_(std::move(real)) {}
  Platform& platform() override { return real_ ? *real_ : fake(); }

 private:
  std::unique_ptr<Platform> real_;
};

}  // namespace morvi::test
