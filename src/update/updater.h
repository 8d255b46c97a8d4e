#pragma once
// src/update: the program's own updates. The manifest at the configured
// address, the signed package (the program's executable), replacing the
// installed file and starting the new one.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "net/http_client.h"
#include "update/minisign.h"

namespace morvi::update {

// What the manifest offers for this platform.
struct Offer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // the minisign signature file's text
};

// "linux-x86_64" on this build's machine.
std::string platform_key();

// Reads a manifest: nothing when it offers no newer version for `platform`;
// an error when it is malformed.
Result<std::optional<Offer>> read_manifest(std::string_view body, std::string_view current_version,
                                           std::string_view platform);

// https, or plain http to a loopback address; no user name or password.
bool endpoint_allowed(std::string_view url);

// Writes `data` beside `exe` through a temporary file, syncs it, gives it the
// old file's mode and renames it over `exe`. Any failure leaves `exe` as it
// was; a folder that cannot be written says so.
Result<void> replace_executable(const std::filesystem::path& exe, std::string_view data);

// Replaces this process with `exe` and the same arguments; returns only on
// failure.
Result<void> restart_program(const std::filesystem::path& exe, const std::vector<std::string>& argv);

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;
  std::string current_version;
  std::string platform = platform_key();
  std::filesystem::path executable;  // the installed program file
  std::size_t max_package = std::size_t{512} << 20;
};

// Progress of a download: "Started" with the size when the server sent one,
// then "Progress" with the bytes of each piece.
struct Progress {
  enum Kind { started, progress } kind;
  std::optional<std::size_t> content_length;
  std::size_t chunk_length = 0;
};

class Updater {
 public:
  Updater(UpdaterConfig config, std::shared_ptr<net::HttpClient> manifest_client,
          std::shared_ptr<net::HttpClient> package_client);

  // Asks the endpoint; the offer when a newer version is there.
  Result<std::optional<Offer>> check();

  // Downloads the package, verifies it against the configured key and only
  // then replaces the installed program. Runs on the calling thread.
  Result<void> download_and_install(const Offer& offer, const std::function<void(const Progress&)>& on_progress);

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
  std::shared_ptr<net::HttpClient> manifest_client_;
  std::shared_ptr<net::HttpClient> package_client_;
};

// The HTTP settings of the manifest's and the package's requests: every
// redirect must lead to an address endpoint_allowed accepts.
net::HttpOptions update_http_options(std::chrono::milliseconds timeout, std::size_t max_body);

// The updater with the build's endpoint and key and two HTTP clients.
Result<std::unique_ptr<Updater>> make_updater(std::filesystem::path executable);

}  // namespace morvi::update
