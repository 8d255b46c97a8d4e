#include "lib/register_commands.h"

#include "lib/app_commands.h"
#include "lib/router.h"

namespace morvi {

void register_all_commands(Router& router) {
  register_app_commands(router);
}

}  // namespace morvi
