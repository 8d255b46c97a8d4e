/*
 * Runs a pulseaudio child for a test and supplies both ends of a sound check: tone() writes a sine
 * to play, tone_power() measures how strong a frequency is in captured bytes. The constructor
 * returns once the server's socket exists or the wait runs out, so ok() has to be asked before
 * anything connects. PULSE_SERVER is set for the whole test process, so two live objects would
 * overwrite each other's address.
 */
#pragma once
// A private PulseAudio server for one test: a null output in the test's own
// runtime folder, reached through PULSE_SERVER; stopped with the fixture.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace morvi::test {

class PulseServer {
 public:
  PulseServer() {
    char tmpl[] = "/tmp/pulse-test-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure dir_ stays empty and
    // pid_ stays -1, so the destructor stops and removes nothing.
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::ofstream(dir_ / "default.pa") << "load-module module-native-protocol-unix auth-anonymous=1\n"
                                          "load-module module-null-sink sink_name=null\n"
                                          "set-default-sink null\n";
    const std::string runtime = (dir_ / "pulse").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      ::setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
      ::setenv("HOME", dir_.c_str(), 1);
      const std::string script = (dir_ / "default.pa").string();
      ::execlp("pulseaudio", "pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no", "--exit-idle-time=-1",
               "--use-pid-file=no", "--log-target=stderr", "--log-level=error", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto socket = dir_ / "pulse" / "native";
    // At most 100 waits of 50 ms, so 5 seconds; a child that exits early is not noticed and costs
    // the full time.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::filesystem::exists(socket)) {
      server_ = "unix:" + socket.string();
      ::setenv("PULSE_SERVER", server_.c_str(), 1);
    }
  }
  ~PulseServer() {
    // kill with -1 would signal every process it may reach. Waiting for the child means the server
    // is gone before its folder is deleted.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("PULSE_SERVER");
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  bool ok() const { return !server_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }

  // A file of `seconds` of a sine at `hz`, raw 48 kHz stereo s16le.
  std::string tone(double hz, double seconds) const {
    const auto path = dir_ / ("tone-" + std::to_string(static_cast<int>(hz)) + ".raw");
    // Two samples a frame: 0.5 s is 24000 frames, 48000 samples, 96000 bytes.
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 48000) * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i)
      s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * hz * i / 48000.0));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    return path.string();
  }

 private:
  std::filesystem::path dir_;
  std::string server_;
  pid_t pid_ = -1;
};

// The power of `hz` in 48 kHz stereo s16le sound (left channel), by the
// Goertzel filter, per sample.
inline double tone_power(const std::vector<std::uint8_t>& pcm, double hz) {
  const std::size_t n = pcm.size() / 4;
  if (n == 0) return 0;
  const double k = 2 * std::cos(2 * M_PI * hz / 48000.0);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::int16_t>(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    const double s0 = v / 32768.0 + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Dividing by n squared takes the length out: a sine of amplitude A gives about A*A/4, so
  // tone()'s 10000/32768 gives about 0.023.
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(n * n);
}

}  // namespace morvi::test
