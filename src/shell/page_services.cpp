// What only the main window's pages ask of the shell besides their window:
// the web service's token in the desktop's secret store.
#include "core/worker_pool.h"
#include "shell/secret_store.h"
#include "shell/shell.h"

namespace morvi::shell {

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
