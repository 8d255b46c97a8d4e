/*
 * Routes two page commands to the document store; at() and get_ref throw when an argument is
 * absent or not a string, so the store sees only strings.
 */
#include "store/commands.h"

#include "core/router.h"
#include "store/document_store.h"

namespace morvi {

void register_store_commands(Router& router) {
  router.set_handler("store_read", [](App& app, const Json& args) -> CommandResult {
    return store_read(app, args.at("name").get_ref<const std::string&>());
  });
  router.set_handler("store_write", [](App& app, const Json& args) -> CommandResult {
    return store_write(app, args.at("name").get_ref<const std::string&>(),
                       args.at("data").get_ref<const std::string&>());
  });
}

}  // namespace morvi
