#include "shell/secret_store.h"

#ifdef MORVI_HAVE_SECRET
#include <libsecret/secret.h>
#endif

namespace morvi::shell {

#ifdef MORVI_HAVE_SECRET
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"com.morvi.overlay.ApiToken",
                                 SECRET_SCHEMA_NONE,
                                 {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Each call either answers from the secret store or says it is not there.
std::optional<std::optional<std::string>> lookup() {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "purpose", "web-service", nullptr);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (value) {
    out = std::string(value);
    secret_password_free(value);
  }
  return out;
}

bool store(const std::optional<std::string>& token) {
  GError* error = nullptr;
  if (token) {
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Halvane web service", token->c_str(), nullptr,
                               &error, "purpose", "web-service", nullptr);
  } else {
    secret_password_clear_sync(schema(), nullptr, &error, "purpose", "web-service", nullptr);
  }
  if (error) {
    g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace
#endif

SecretStore::Token SecretStore::get() {
  std::lock_guard lock(mutex_);
#ifdef MORVI_HAVE_SECRET
  if (auto found = lookup()) return {*found ? *found : session_, true};
#endif
  return {session_, false};
}

bool SecretStore::set(const std::optional<std::string>& token) {
  std::lock_guard lock(mutex_);
  session_ = token;
#ifdef MORVI_HAVE_SECRET
  return store(token);
#else
  return false;
#endif
}

}  // namespace morvi::shell
