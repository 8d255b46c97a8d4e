#include "support/fake_app.h"

#include <cstdio>
#include <cstdlib>

#include "app/wiring.h"
#include "net/clock.h"
#include "rates/rates.h"
#include "trade2/trade2.h"

namespace morvi::test {

namespace {

// Port 9 (discard) is closed on loopback: a request fails at once.
constexpr const char* kNowhere = "http://127.0.0.1:9";

[[noreturn]] void no_client(const std::string& why) {
  std::fprintf(stderr, "http client: %s\n", why.c_str());
  std::abort();
}

}  // namespace

FakeApp::FakeApp() { put_threaded_features(features_); }

FakeApp::~FakeApp() { features_.stop_all(std::chrono::steady_clock::time_point::max()); }

// The trade API's and the rates' states are made on first use, against
// nowhere, unless a test put its own in.
void* FakeApp::find_feature_state(std::type_index type) {
  if (void* put = features_.find(type)) return put;
  if (type == std::type_index(typeid(Trade2))) return &trade2();
  if (type == std::type_index(typeid(RatesState))) return &rates();
  return nullptr;
}

Trade2& FakeApp::trade2() {
  std::lock_guard lock(states_mutex_);
  if (!trade2_) {
    auto t = make_trade2(std::string(kNowhere) + "/api/trade2", real_clock());
    if (!t) no_client(t.error());
    trade2_ = std::move(*t);
  }
  return *trade2_;
}

RatesState& FakeApp::rates() {
  std::lock_guard lock(states_mutex_);
  if (!rates_) {
    auto r = make_rates_state(std::string(kNowhere) + "/api/currency-exchange/poe2", real_clock());
    if (!r) no_client(r.error());
    rates_ = std::move(*r);
  }
  return *rates_;
}

void FakeApp::set_trade2(std::shared_ptr<Trade2> t) {
  std::lock_guard lock(states_mutex_);
  trade2_ = std::move(t);
}

void FakeApp::set_rates(std::shared_ptr<RatesState> r) {
  std::lock_guard lock(states_mutex_);
  rates_ = std::move(r);
}

}  // namespace morvi::test
