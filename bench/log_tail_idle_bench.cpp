// CPU time the log tail uses while the game writes nothing: the real poll
// loop on an idle file for some seconds, measured as this thread's CPU time
// and scaled to one minute.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/log_tail.h"

namespace {

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 12.0;
  const auto dir = std::filesystem::temp_directory_path() / ("morvi-tail-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "Client.txt";
  {
    std::ofstream out(path);
    for (int i = 0; i < 20000; ++i)
      out << "2024/12/10 21:14:05 1234567 cffb0734 [DEBUG Client 5432] Tile hash: " << i << "\n";
  }

  morvi::LogTail tail(path);
  std::size_t bytes = 0;
  const morvi::ChunkSink sink = [&](std::string_view b, morvi::Lines) { bytes += b.size(); };
  tail.poll(sink);  // the catch-up read is not idle time

  int polls = 0;
  const double wall0 = wall_seconds(), cpu0 = thread_cpu_seconds();
  morvi::follow_log(tail, sink, [&] { return polls++ == 0 || wall_seconds() - wall0 < seconds; });
  const double wall = wall_seconds() - wall0, cpu = thread_cpu_seconds() - cpu0;
  std::filesystem::remove_all(dir);

  std::printf("idle tail: %d polls in %.1f s wall, %.3f ms CPU\n", polls - 1, wall, cpu * 1e3);
  std::printf("idle tail CPU per minute: %.3f ms (%.5f%% of one core)\n", cpu / wall * 60e3, cpu / wall * 100);
  return 0;
}
