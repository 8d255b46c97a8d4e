#pragma once
// The web-service bearer token, kept in the desktop's secret store (Secret
// Service through libsecret). Where no secret store answers it is kept for
// this session only, and callers are told so.
#include <mutex>
#include <optional>
#include <string>

namespace morvi::shell {

class SecretStore {
 public:
  struct Token {
    std::optional<std::string> token;
    bool persistent = false;
  };
  Token get();
  // Stores (or with nothing, forgets) the token; answers whether it will
  // outlive the session.
  bool set(const std::optional<std::string>& token);

 private:
  std::mutex mutex_;
  std::optional<std::string> session_;
  bool loaded_ = false;
};

}  // namespace morvi::shell
