// Throughput of the client-log grammar on a generated 4 MiB log, with log
// events built (live) and for the catch-up read (state only), beside
// `grep -c` counting the lines of the same file (the cost of reading it at
// all).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "log/log_parser.h"

namespace {

// Lines are added until the size reaches the target, so the log always ends on a whole line and
// runs over by less than one line, which the 256 spare bytes hold without a reallocation.
std::string generate_log(std::size_t bytes) {
  const char* kinds[] = {
      "[DEBUG Client 5432] Generating level 15 area \"G1_5\" with seed 2734624523",
      "[INFO Client 5432] [SCENE] Set Source [The Riverbank]",
      "[INFO Client 5432] #Ann: anyone selling a tablet? 5: ex each",
      "[INFO Client 5432] @From <GLD> Trader: Hi, I would like to buy your Exalted Orb listed for 1 divine",
      "[INFO Client 5432] : Vex (Mercenary) is now level 12",
      "[DEBUG Client 5432] [SHADER] Delay: ON",
      "[INFO Client 5432] [LOADING SCREEN] (Clearfell) Duration = 2.345 s",
      "[DEBUG Client 5432] Tile hash: 2954872937",
      "[INFO Client 5432] : Kira has joined the area.",
      "[DEBUG Client 5432] Doodad hash: 0",
  };
  std::string log;
  log.reserve(bytes + 256);
  for (unsigned i = 0; log.size() < bytes; ++i) {
    char ts[64];
    // The clock advances one second a line and wraps after 3600 lines, while the number after it
    // keeps growing: i = 61 gives 21:01:01 1000061.
    std::snprintf(ts, sizeof ts, "2024/12/10 21:%02u:%02u %u cffb0734 ", (i / 60) % 60, i % 60, 1000000 + i);
    log += ts;
    // 7 and 10 share no factor, so any ten lines in a row use each kind once, in the order 0, 7,
    // 4, 1, 8, 5, 2, 9, 6, 3.
    log += kinds[(i * 7) % 10];
    log += '\n';
  }
  return log;
}

double run(const std::string& log, morvi::Lines lines, int rounds, std::size_t& events) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    morvi::GameState state;
    events += morvi::parse_lines(state, log, lines).events.size();
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return static_cast<double>(log.size()) * rounds / (1024.0 * 1024.0) / s;
}

// MiB/s of `grep -c` over the log repeated to 64 MiB, so starting the
// process weighs little, the median of five. Its count goes to a file:
// GNU grep stops at the first match when its output is /dev/null.
constexpr int kGrepCopies = 16;

double grep_rate(const std::string& log) {
  char path[] = "/tmp/morvi-log-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kGrepCopies; ++i) out << log;
  }
  const std::string counted = std::string(path) + ".count";
  const std::string cmd = std::string("grep -c Client ") + path + " >" + counted;
  const double bytes = static_cast<double>(log.size()) * kGrepCopies;
  std::vector<double> rates;
  for (int i = 0; i < 6; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) break;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (i > 0) rates.push_back(bytes / (1024.0 * 1024.0) / s);
  }
  std::remove(path);
  std::remove(counted.c_str());
  if (rates.empty()) return 0;
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

}  // namespace

int main() {
  const std::string log = generate_log(4u * 1024 * 1024);
  const int rounds = 20;
  std::size_t events = 0;
  run(log, morvi::Lines::live, 2, events);  // warm up
  const double live = run(log, morvi::Lines::live, rounds, events);
  const double catch_up = run(log, morvi::Lines::catch_up, rounds, events);
  std::printf("log size: %.2f MiB, %zu lines\n", log.size() / (1024.0 * 1024.0),
              static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')));
  std::printf("parse, live (events built): %.1f MiB/s\n", live);
  std::printf("parse, catch-up (state only): %.1f MiB/s\n", catch_up);
  std::printf("grep -c on the same lines:    %.1f MiB/s (64 MiB, every line read)\n", grep_rate(log));
  return events == 0;
}
