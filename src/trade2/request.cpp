#include <algorithm>
#include <limits>

#include "build_settings.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "trade2/trade2.h"

namespace morvi {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// A longer wait fails at once with "rate_limited:"; one of exactly this length is still slept
// through.
constexpr auto kLongestSleep = seconds(6);
// Header numbers may be as large as 64 bits allow; instants cannot.
constexpr std::uint64_t kSecondsCap = 1'000'000'000;

Instant plus_seconds(Instant t, std::uint64_t s) {
  return t + seconds(static_cast<std::int64_t>(std::min(s, kSecondsCap)));
}

// Reserved instants may lie in the future; they count as age 0, where a negative difference would
// turn into a huge unsigned age. Ages round down, so 9.9 s is 9 and still inside a 10 s window.
std::uint64_t age_secs(Instant now, Instant then) {
  if (then >= now) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<seconds>(now - then).count());
}

// Empty pieces are kept, so "5:10:" gives three fields, the last one empty. The views point into
// `s` and must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// A header as text; bytes outside visible ASCII and tab make it absent.
std::optional<std::string_view> header_text(const net::HttpResponse& r, std::string_view name) {
  const std::string* v = r.header(name);
  if (!v) return std::nullopt;
  for (unsigned char c : *v)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return std::nullopt;
  return std::string_view(*v);
}

}  // namespace

void learn_limits(RateBucket& bucket, const net::HttpResponse& r, Instant now) {
  if (auto rules = header_text(r, "x-rate-limit-ip")) {
    std::vector<RateRule> learned;
    for (auto piece : split(*rules, ','))
      if (auto rule = split_rules(piece)) learned.push_back(*rule);
    // Rules are replaced as a whole, and only when at least one piece could be read; a malformed
    // header leaves the known ones in force.
    if (!learned.empty()) bucket.rules = std::move(learned);
  }
  if (auto state = header_text(r, "x-rate-limit-ip-state")) {
    // The third field of each piece is the restriction in seconds; the last
    // restricted piece decides.
    for (auto piece : split(*state, ',')) {
      auto fields = split(piece, ':');
      if (fields.size() < 3) continue;
      auto secs = parse_header_number(fields[2]);
      // With "1:10:0,6:60:30" only the second piece restricts, and the block ends 30 s from now.
      // Zeros do not lift an earlier block.
      if (secs && *secs > 0) bucket.blocked_until = plus_seconds(now, *secs);
    }
  }
}

// Each pair is hits and seconds. These rules hold until an answer brings readable ones for the
// bucket.
RateLimits initial_rate_limits() {
  RateLimits limits;
  limits["search"].rules = {{5, 10}, {15, 60}, {30, 300}};
  limits["fetch"].rules = {{12, 4}, {16, 12}, {50, 300}};
  limits["data"].rules = {{5, 10}};
  return limits;
}

Result<std::unique_ptr<Trade2>> make_trade2(std::string base, Clock& clock, std::chrono::milliseconds timeout) {
  auto client =
      net::HttpClient::make({.user_agent = net::user_agent(), .timeout = timeout, .max_body = kMaxJsonTextBytes});
  if (!client) return fail(client.error());
  auto trade = std::make_unique<Trade2>();
  trade->client = std::move(*client);
  trade->limits.set(initial_rate_limits());
  while (base.ends_with('/')) base.pop_back();
  trade->base = std::move(base);
  trade->clock = &clock;
  return trade;
}

Result<std::unique_ptr<Trade2>> make_trade2() { return make_trade2(build::trade_api_base, real_clock()); }

std::optional<std::uint64_t> parse_header_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since v * 10 + d would wrap around silently.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<RateRule> split_rules(std::string_view piece) {
  auto fields = split(piece, ':');
  if (fields.size() < 2) return std::nullopt;
  auto hits = parse_header_number(fields[0]);
  auto window = parse_header_number(fields[1]);
  if (!hits || !window) return std::nullopt;
  return RateRule{*hits, *window};
}

nanoseconds admission_wait(RateBucket& bucket, Instant now, Instant last_counted) {
  std::uint64_t longest = 0;
  for (const auto& r : bucket.rules) longest = std::max(longest, r.window_secs);
  while (!bucket.history.empty() && age_secs(now, bucket.history.front()) >= longest) bucket.history.pop_front();

  nanoseconds wait{0};
  if (bucket.blocked_until && *bucket.blocked_until > now) wait = *bucket.blocked_until - now;
  if (bucket.history.empty()) return wait;

  std::vector<Instant> recent;
  for (const auto& rule : bucket.rules) {
    recent.clear();
    for (Instant t : bucket.history)
      if (t <= last_counted && age_secs(now, t) < rule.window_secs) recent.push_back(t);
    // Stay one request below each published limit.
    std::size_t budget =
        rule.max_hits > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(rule.max_hits - 1, SIZE_MAX)) : 0;
    if (recent.empty() || recent.size() < budget) continue;
    Instant oldest_that_counts = budget == 0 ? recent.back() : recent[recent.size() - budget];
    Instant free_at = plus_seconds(oldest_that_counts, rule.window_secs);
    if (free_at > now) wait = std::max(wait, nanoseconds(free_at - now));
  }
  return wait;
}

namespace {

void insert_in_order(std::deque<Instant>& history, Instant t) {
  history.insert(std::upper_bound(history.begin(), history.end(), t), t);
}

// Does nothing when the entry is gone, which happens when pruning has already dropped it.
void erase_one(std::deque<Instant>& history, Instant t) {
  auto it = std::lower_bound(history.begin(), history.end(), t);
  if (it != history.end() && *it == t) history.erase(it);
}

// How often a waiting request looks whether it is still wanted.
constexpr auto kGiveUpPoll = std::chrono::milliseconds(50);

}  // namespace

void trade_retire(Trade2& trade, std::uint64_t check) { trade.current_check.set(check); }

// The test holds a reference to `trade`, which must outlive it. Before the first trade_retire the
// current check is empty and differs from every value, so a tagged request gives up at once; the
// item has to be made current first.
GivenUp retired_unless_current(Trade2& trade, std::optional<std::uint64_t> check) {
  if (!check) return {};
  return [&trade, c = *check] { return trade.current_check.get() != c; };
}

namespace {

std::string rate_limited(nanoseconds wait) {
  return std::string(errors::rate_limited) + ":" +
         std::to_string(std::chrono::duration_cast<seconds>(wait).count() + 1);
}

// A request's entry in its bucket's history. Admission reserves the send
// instant, so that requests waiting at the same time see each other and
// never go out together into one free slot. The entry then moves with the
// request: to the instant it is sent, and once answered to the answer's
// instant, the latest moment the server can have counted it.
struct Reservation {
  Trade2& trade;
  std::string name;
  std::optional<Instant> entry;

  void move(std::optional<Instant> to) {
    trade.limits.with([&](RateLimits& limits) {
      auto& history = limits[name].history;
      erase_one(history, *entry);
      if (to) insert_in_order(history, *to);
    });
    entry = to;
  }

  // Waits for the reserved instant; false with the reason when the request
  // is given up or would wait longer than the longest sleep.
  Result<void> wait(const GivenUp& given_up) {
    Clock& clock = *trade.clock;
    nanoseconds first = trade.limits.with([&](RateLimits& limits) {
      Instant now = clock.now();
      auto it = limits.find(name);
      nanoseconds w = it == limits.end() ? nanoseconds{0} : admission_wait(it->second, now);
      if (w <= kLongestSleep) {
        entry = now + w;
        insert_in_order(limits[name].history, *entry);
      }
      return w;
    });
    if (!entry) return fail(rate_limited(first));
    for (;;) {
      if (given_up && given_up()) {
        move(std::nullopt);
        return fail(errors::retired);
      }
      const Instant now = clock.now();
      if (now < *entry) {
        // A request that cannot be given up sleeps its wait in one piece.
        clock.sleep_for(given_up ? std::min<nanoseconds>(*entry - now, kGiveUpPoll) : *entry - now);
        continue;
      }
      // Its instant has come. Requests before it may have been answered
      // later than they were sent: look again, counting only those that go
      // first.
      std::optional<std::string> refused;
      trade.limits.with([&](RateLimits& limits) {
        auto& bucket = limits[name];
        erase_one(bucket.history, *entry);
        const Instant at = clock.now();
        const nanoseconds more = admission_wait(bucket, at, *entry);
        if (more > kLongestSleep) {
          refused = rate_limited(more);
          return;
        }
        entry = at + more;
        insert_in_order(bucket.history, *entry);
      });
      if (refused) return fail(*refused);
      if (clock.now() >= *entry) return {};
    }
  }
};

// Learns the bucket's limits from the answer; the seconds to wait when the
// server refused it.
std::optional<std::uint64_t> note_answer(Trade2& trade, const std::string& name, const net::HttpResponse& response) {
  std::optional<std::uint64_t> refused_for;
  trade.limits.with([&](RateLimits& limits) {
    auto& bucket = limits.try_emplace(name).first->second;
    Instant now = trade.clock->now();
    learn_limits(bucket, response, now);
    if (response.status == 429) {
      std::optional<std::uint64_t> retry;
      if (auto text = header_text(response, "retry-after")) retry = parse_header_number(*text);
      refused_for = retry.value_or(60);
      bucket.blocked_until = plus_seconds(now, *refused_for);
    }
  });
  return refused_for;
}

// The answer's document, or its error with the server's message.
Result<OrderedJson> read_answer(const net::HttpResponse& response) {
  if (response.body_error) return fail(std::string(errors::bad_response) + ":" + *response.body_error);
  // A lone half of a character in one listing's text becomes U+FFFD
  // instead of failing every listing of the answer.
  auto parsed = parse_outside_ordered_json(mend_lone_surrogates(response.body));
  if (!parsed) return fail(std::string(errors::bad_response) + ":" + parsed.error());
  OrderedJson doc = std::move(*parsed);
  if (response.status >= 200 && response.status <= 299) return doc;

  std::string message = "error";
  if (doc.is_object()) {
    auto err = doc.find("error");
    if (err != doc.end() && err->is_object()) {
      auto msg = err->find("message");
      if (msg != err->end() && msg->is_string()) message = msg->get<std::string>();
    }
  }
  return fail(std::string(errors::http) + std::to_string(response.status) + ":" + message);
}

}  // namespace

Result<OrderedJson> trade_request(Trade2& trade, std::string_view bucket_name, const net::HttpRequest& request,
                                  const GivenUp& given_up) {
  if (given_up && given_up()) return fail(errors::retired);
  Reservation slot{trade, std::string(bucket_name), std::nullopt};
  if (auto waited = slot.wait(given_up); !waited) return fail(waited.error());

  auto sent = trade.client->send(request);
  slot.move(trade.clock->now());
  if (!sent) return fail(std::string(errors::network) + ":" + sent.error());
  if (auto refused_for = note_answer(trade, slot.name, *sent))
    return fail(std::string(errors::rate_limited) + ":" + std::to_string(*refused_for));
  return read_answer(*sent);
}

}  // namespace morvi
