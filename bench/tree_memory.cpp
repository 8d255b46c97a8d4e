// Memory of a process and all its descendants, each physical page counted
// once (the union of the frames the tree maps, read from /proc/PID/pagemap;
// needs root to see frame numbers), with what each process alone holds.
// Prints one JSON object; without frame numbers it falls back to the sum of
// the proportional set sizes.
//
//   bench_tree_memory PID
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<int> tree(int root) {
  std::vector<int> pids{root};
  for (std::size_t i = 0; i < pids.size(); ++i) {
    // Every thread's children: a helper may be started from any thread.
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pids[i]) + "/task", ec)) {
      std::ifstream f(task.path() / "children");
      int c;
      while (f >> c)
        if (std::find(pids.begin(), pids.end(), c) == pids.end()) pids.push_back(c);
    }
  }
  return pids;
}

std::string comm(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline");
  std::string all((std::istreambuf_iterator<char>(f)), {});
  std::string out;
  for (char c : all) out += c ? c : ' ';
  // The kind of a web-engine helper is its --type=...
  if (auto t = out.find("--type="); t != std::string::npos) return out.substr(t + 7, out.find(' ', t) - t - 7);
  auto sp = out.find(' ');
  auto first = out.substr(0, sp);
  return first.substr(first.rfind('/') + 1);
}

int parent_of(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), {});
  const auto close = all.rfind(')');
  if (close == std::string::npos) return 0;
  int ppid = 0;
  std::sscanf(all.c_str() + close + 2, "%*c %d", &ppid);
  return ppid;
}

// Renderers are forked from the zygote and keep its command line.
std::string kind_of(int pid) {
  auto k = comm(pid);
  if (k == "zygote" && comm(parent_of(pid)) == "zygote") return "renderer";
  return k;
}

struct Range {
  std::uint64_t start, end;
};

std::vector<Range> resident_ranges(int pid, long& pss_kib) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<Range> out;
  std::string line;
  Range cur{0, 0};
  pss_kib = 0;
  while (std::getline(f, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(':') > line.find('-')) {
      cur.start = std::strtoull(line.c_str(), nullptr, 16);
      cur.end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
    } else if (line.starts_with("Rss:")) {
      if (std::atol(line.c_str() + 4) > 0) out.push_back(cur);
    } else if (line.starts_with("Pss:")) {
      pss_kib += std::atol(line.c_str() + 4);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_tree_memory PID\n");
    return 2;
  }
  const long page = sysconf(_SC_PAGESIZE);
  const auto pids = tree(std::atoi(argv[1]));
  std::unordered_map<std::uint64_t, int> owners;  // frame → first pid; -1 when shared
  std::map<int, std::vector<std::uint64_t>> frames_of;
  std::map<int, long> pss;
  bool frames_known = true;
  for (int pid : pids) {
    long p = 0;
    auto ranges = resident_ranges(pid, p);
    pss[pid] = p;
    int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
    if (fd < 0) continue;
    std::vector<std::uint64_t> buf;
    auto& mine = frames_of[pid];
    for (const auto& r : ranges) {
      const std::uint64_t n = (r.end - r.start) / page;
      buf.resize(n);
      const off_t at = static_cast<off_t>(r.start / page * 8);
      if (pread(fd, buf.data(), n * 8, at) != static_cast<ssize_t>(n * 8)) continue;
      for (std::uint64_t e : buf) {
        if (!(e >> 63)) continue;  // not present (swapped or never touched)
        const std::uint64_t pfn = e & ((1ull << 55) - 1);
        if (pfn == 0) {
          frames_known = false;
          continue;
        }
        mine.push_back(pfn);
      }
    }
    close(fd);
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    for (auto pfn : mine) {
      auto [it, fresh] = owners.emplace(pfn, pid);
      if (!fresh && it->second != pid) it->second = -1;
    }
  }
  std::map<int, long> alone;
  for (auto& [pfn, owner] : owners)
    if (owner >= 0) alone[owner] += 1;
  long pss_total = 0;
  for (auto& [_, v] : pss) pss_total += v;
  const double mib = 1024.0 * 1024.0;
  std::printf("{\"processes\":%zu,\"unique_mib\":%.1f,\"pss_mib\":%.1f,\"frames_known\":%s,\"each\":[", pids.size(),
              frames_known ? owners.size() * page / mib : pss_total / 1024.0, pss_total / 1024.0,
              frames_known ? "true" : "false");
  bool first = true;
  for (int pid : pids) {
    std::printf("%s{\"pid\":%d,\"kind\":\"%s\",\"rss_mib\":%.1f,\"alone_mib\":%.1f,\"pss_mib\":%.1f}", first ? "" : ",",
                pid, kind_of(pid).c_str(), frames_of[pid].size() * page / mib, alone[pid] * page / mib,
                pss[pid] / 1024.0);
    first = false;
  }
  std::printf("]}\n");
  return 0;
}
