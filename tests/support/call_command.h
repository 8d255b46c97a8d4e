#pragma once
// Sends one command through a router as a page would and waits for its
// answer, from whichever thread gives it.
#include <future>
#include <string>

#include "core/router.h"

namespace morvi::test {

inline CommandResult call_command(Router& router, std::string name, Json args, std::string window = "main") {
  std::promise<CommandResult> p;
  auto f = p.get_future();
  router.dispatch(
      {std::move(name), std::move(args), std::move(window), [&p](const CommandResult& r) { p.set_value(r); }});
  return f.get();
}

}  // namespace morvi::test
