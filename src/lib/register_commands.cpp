#include "lib/register_commands.h"

#include "lib/router.h"

namespace morvi {

void register_all_commands(Router& router) {
  (void)router;
}

}  // namespace morvi
