/*
 * Binds the two document commands to the router; the handlers pass arguments on unchanged, leaving
 * name, size and JSON checks to the store functions.
 */
#include "store/commands.h"

#include "core/router.h"
#include "store/document_store.h"

namespace morvi {

void register_store_commands(Router& router) {
  router.handle("store_read", [](App& app, const std::string& name) -> CommandResult { return store_read(app, name); });
  router.handle("store_write", [](App& app, const std::string& name, const std::string& data) -> CommandResult {
    return store_write(app, name, data);
  });
}

}  // namespace morvi
