/*
 * Binds three command names to the chat functions. at() and get() throw on a missing key or a
 * wrong type, so those functions run only with an argument of the right type.
 */
#include "trade/commands.h"

#include "core/router.h"
#include "trade/chat.h"

namespace morvi {

void register_trade_commands(Router& router) {
  router.set_handler("send_chat", [](App& app, const Json& args) { return send_chat(app, args.at("text").get<std::string>()); });
  router.set_handler("set_trade_visible",
                     [](App& app, const Json& args) { return set_trade_visible(app, args.at("visible").get<bool>()); });
  router.set_handler("set_guide_off", [](App& app, const Json& args) { return set_guide_off(app, args.at("off").get<bool>()); });
}

}  // namespace morvi
