#pragma once
// A desktop session always has a message bus. Without one (a bare X server,
// a remote shell) the toolkit and the web engine each have one started for
// them that outlives the program; the program starts its own instead and
// ends it when it ends.
#include <sys/types.h>

#include <memory>

namespace morvi::x11 {

class SessionBus {
 public:
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Ends the bus now and forgets its address (before the program replaces
  // itself with a new version, which starts its own).
  void end();

 private:
  friend std::unique_ptr<SessionBus> start_session_bus_if_none();
  explicit SessionBus(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// Nothing when the session has a bus (DBUS_SESSION_BUS_ADDRESS is set) or
// none could be started; else the bus started, its address set for this
// process and the programs it starts.
std::unique_ptr<SessionBus> start_session_bus_if_none();

}  // namespace morvi::x11
