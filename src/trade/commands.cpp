/*
 * Routes three trade commands to their functions; the line and focus checks for send_chat happen
 * in that function, not in its handler.
 */
#include "trade/commands.h"

#include "core/router.h"
#include "trade/chat.h"

namespace morvi {

void register_trade_commands(Router& router) {
  router.handle("send_chat", [](App& app, const std::string& text) { return send_chat(app, text); });
  router.handle("set_trade_visible", [](App& app, bool visible) { return set_trade_visible(app, visible); });
  router.handle("set_guide_off", [](App& app, bool off) { return set_guide_off(app, off); });
}

}  // namespace morvi
