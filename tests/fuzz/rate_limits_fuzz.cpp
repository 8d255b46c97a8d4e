// The trade API's rate-limit headers: the first line of the input is
// x-rate-limit-ip, the second x-rate-limit-ip-state, the third
// retry-after. Whatever they say, the wait they lead to is a time that the
// clock can hold.
#include "fuzz/fuzz_input.h"
#include "trade2/trade2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = morvi::fuzz::lines(morvi::fuzz::text(data, size), 3);
  morvi::net::HttpResponse answer;
  answer.status = 429;
  const char* names[] = {"x-rate-limit-ip", "x-rate-limit-ip-state", "retry-after"};
  for (std::size_t i = 0; i < parts.size(); ++i) answer.headers.push_back({names[i], std::string(parts[i])});
  if (parts.size() > 2) (void)morvi::parse_header_number(parts[2]);

  auto bucket = morvi::initial_rate_limits()["search"];
  const morvi::Instant now{std::chrono::hours(24)};
  for (int i = 0; i < 40; ++i) bucket.history.push_back(now - std::chrono::seconds(i));
  morvi::learn_limits(bucket, answer, now);
  const auto wait = morvi::admission_wait(bucket, now);
  if (wait < std::chrono::nanoseconds(0)) __builtin_trap();
  return 0;
}
