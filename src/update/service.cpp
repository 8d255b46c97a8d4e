/*
 * Runs update checks and installs on background threads and hands their answers to `post`. A check
 * leaves its offer in the shared state, and an install takes only the version found there, so a
 * successful check has to come first. The state's mutex guards the updater's creation, the pending
 * offer and the installing flag, and is not held during network work.
 */
#include "update/service.h"

namespace morvi::update {

UpdateService::UpdateService(std::filesystem::path executable, std::function<void(std::function<void()>)> post,
                             std::function<void(const OrderedJson&)> progress)
    : s_(std::make_shared<State>()) {
  s_->executable = std::move(executable);
  s_->post = std::move(post);
  s_->progress = std::move(progress);
}

// Created on first use, under the lock, so threads arriving together share one updater. A failure
// is not stored, so the next call tries again. The updater is not replaced once made, so the
// pointer holds as long as the state does.
Result<Updater*> UpdateService::State::get_updater() {
  std::lock_guard lock(mutex);
  if (!updater) {
    auto u = make_updater(executable);
    if (!u) return fail(u.error());
    updater = std::move(*u);
  }
  return updater.get();
}

void UpdateService::State::finish(Done done, Result<OrderedJson> r) {
  post([done = std::move(done), r = std::move(r)] { done(r); });
}

void UpdateService::check(Done done) {
  threads_.start([s = s_, done = std::move(done)](std::stop_token) mutable {
    auto u = s->get_updater();
    if (!u) return s->finish(std::move(done), fail(u.error()));
    auto offer = (*u)->check();
    // A failed check leaves before `pending` is touched, so an offer found earlier stays
    // installable. A check that finds nothing new does clear it.
    if (!offer) return s->finish(std::move(done), fail(offer.error()));
    OrderedJson answer = nullptr;
    {
      std::lock_guard lock(s->mutex);
      // A later answer replaces the earlier one, as the page expects.
      s->pending = *offer;
    }
    if (*offer) {
      const auto& o = **offer;
      answer = OrderedJson{{"version", o.version},
                           {"notes", o.notes ? OrderedJson(*o.notes) : OrderedJson(nullptr)},
                           {"pub_date", o.pub_date ? OrderedJson(*o.pub_date) : OrderedJson(nullptr)}};
    }
    s->finish(std::move(done), answer);
  });
}

void UpdateService::install(const std::string& version, Done done) {
  Offer offer;
  {
    // The tests and the setting of the flag share one lock, so two requests cannot both pass. The
    // offer is copied out, so a check that finishes during the install cannot change what is
    // installed.
    std::lock_guard lock(s_->mutex);
    if (!s_->pending || s_->pending->version != version) return s_->finish(std::move(done), fail("no such update"));
    if (s_->installing) return s_->finish(std::move(done), fail("an update is already being installed"));
    s_->installing = true;
    offer = *s_->pending;
  }
  threads_.start([s = s_, offer = std::move(offer), done = std::move(done)](std::stop_token) mutable {
    auto report = [&s](const Progress& p) {
      if (p.kind == Progress::started) {
        // Stays an empty object when the size is unknown, so `data` is {} and not null.
        OrderedJson data = OrderedJson::object();
        if (p.content_length) data["contentLength"] = *p.content_length;
        s->progress(OrderedJson{{"event", "Started"}, {"data", data}});
      } else {
        s->progress(OrderedJson{{"event", "Progress"}, {"data", {{"chunkLength", p.chunk_length}}}});
      }
    };
    auto u = s->get_updater();
    Result<void> r = u ? (*u)->download_and_install(offer, report) : Result<void>(fail(u.error()));
    {
      // Cleared after success and failure alike, and before the answer is posted, so a retry made
      // on that answer is not refused.
      std::lock_guard lock(s->mutex);
      s->installing = false;
    }
    s->finish(std::move(done), r ? Result<OrderedJson>(OrderedJson(nullptr)) : Result<OrderedJson>(fail(r.error())));
  });
}

}  // namespace morvi::update
