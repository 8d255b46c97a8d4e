#include "shell/secret_store.h"

#ifdef MORVI_HAVE_SECRET
#include <libsecret/secret.h>

#include "core/shared_library.h"
#endif

namespace morvi::shell {

#ifdef MORVI_HAVE_SECRET
namespace {

// libsecret (and GIO under it) is opened by the first look at the store, on
// the store's own thread, not at program start.
#define MORVI_SECRET_FUNCTIONS(X) \
  X(secret_password_lookup_sync)  \
  X(secret_password_store_sync) X(secret_password_clear_sync) X(secret_password_free) X(g_error_free)

struct SecretLibrary {
  MORVI_SECRET_FUNCTIONS(MORVI_LIBRARY_POINTER)
};

// The table, or null when the library can't be opened: then there is no
// secret store, as when none answers.
const SecretLibrary* secret_library() {
  static const SecretLibrary* const loaded = [] {
    static SecretLibrary table;
    static const char* const names[] = {"libsecret-1.so.0"};
    static const LibraryFunction functions[] = {MORVI_SECRET_FUNCTIONS(MORVI_LIBRARY_FUNCTION)};
    return open_libraries(names, functions) ? &table : nullptr;
  }();
  return loaded;
}

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.morvi.overlay.ApiToken",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// Each call either answers from the secret store or says it is not there.
std::optional<std::optional<std::string>> lookup() {
  const SecretLibrary* lib = secret_library();
  if (!lib) return std::nullopt;
  GError* error = nullptr;
  gchar* value = lib->secret_password_lookup_sync(schema(), nullptr, &error, "purpose", "web-service", nullptr);
  if (error) {
    lib->g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (value) {
    out = std::string(value);
    lib->secret_password_free(value);
  }
  return out;
}

bool store(const std::optional<std::string>& token) {
  const SecretLibrary* lib = secret_library();
  if (!lib) return false;
  GError* error = nullptr;
  if (token) {
    lib->secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Halvane web service", token->c_str(), nullptr,
                                    &error, "purpose", "web-service", nullptr);
  } else {
    lib->secret_password_clear_sync(schema(), nullptr, &error, "purpose", "web-service", nullptr);
  }
  if (error) {
    lib->g_error_free(error);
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
