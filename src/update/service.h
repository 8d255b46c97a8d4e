#pragma once
// The updater as the main window's pages use it: a check that remembers
// what it found, an install of exactly that update with its progress as
// events, both on threads the service owns.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/jobs.h"
#include "core/result.h"
#include "update/updater.h"

namespace morvi::update {

class UpdateService : public OwnsThreads {
 public:
  using Done = std::function<void(const Result<OrderedJson>&)>;
  // `post` runs work on the main thread; `progress` sends one progress event
  // to the main window (from any thread).
  UpdateService(std::filesystem::path executable, std::function<void(std::function<void()>)> post,
                std::function<void(const OrderedJson&)> progress);

  // Answers null or {version, notes, pub_date}. `done` runs on the main thread.
  void check(Done done);
  // Installs the update the last check found, if it is `version`.
  void install(const std::string& version, Done done);

  const std::filesystem::path& executable() const { return s_->executable; }

  // At quit: a check or an install still talking to the server is not
  // waited for past the deadline; the installed program is replaced whole
  // or not at all, so cutting one short loses nothing.
  void stop(Deadline deadline) override { threads_.stop(deadline); }

 private:
  // Shared with the threads, so a check still running when the program
  // quits never outlives what it writes to.
  struct State {
    std::filesystem::path executable;
    std::function<void(std::function<void()>)> post;
    std::function<void(const OrderedJson&)> progress;
    std::mutex mutex;
    std::unique_ptr<Updater> updater;
    std::optional<Offer> pending;
    bool installing = false;

    Result<Updater*> get_updater();
    void finish(Done done, Result<OrderedJson> r);
  };
  std::shared_ptr<State> s_;
  Jobs threads_;
};

}  // namespace morvi::update
