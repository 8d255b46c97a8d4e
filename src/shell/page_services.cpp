// What only the main window's pages ask of the shell besides their window:
// the web service's token in the desktop's secret store, and updates.
#include "core/worker_pool.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "shell/secret_store.h"
#include "shell/shell.h"
#include "shell/updates.h"

namespace morvi::shell {

void Shell::check_update(std::function<void(const CommandResult&)> done) {
  update_service().check(std::move(done));
}

void Shell::install_update(const std::string& version, std::function<void(const CommandResult&)> done) {
  update_service().install(version, std::move(done));
}

UpdateService& Shell::update_service() {
  if (!updates_) {
    updates_ = std::make_unique<UpdateService>(
        executable_, [this](std::function<void()> f) { post(std::move(f)); },
        [this](const OrderedJson& p) { emit_to(kMainWindow, events::updater_progress, p); });
  }
  return *updates_;
}

void Shell::read_token(std::function<void(const CommandResult&)> done) {
  SecretStore* store = secrets_.get();
  secret_worker_->submit([this, store, done = std::move(done)] {
    auto t = store->get();
    CommandResult r =
        OrderedJson{{"token", t.token ? OrderedJson(*t.token) : OrderedJson(nullptr)}, {"persistent", t.persistent}};
    post([done, r] { done(r); });
  });
}

void Shell::write_token(std::optional<std::string> token, std::function<void(const CommandResult&)> done) {
  SecretStore* store = secrets_.get();
  secret_worker_->submit([this, store, token = std::move(token), done = std::move(done)] {
    CommandResult r = OrderedJson{{"persistent", store->set(token)}};
    post([done, r] { done(r); });
  });
}

}  // namespace morvi::shell
