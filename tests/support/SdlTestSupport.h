#pragma once
// Helpers for tests that start SDL subsystems.
#include <cstdlib>

namespace qvtest {

// SDL asks the session bus for a raised priority of its audio thread and
// for input-method services. Under a bare virtual display there is no
// session bus, and the bus library's attempt to start one leaks memory that
// the leak checker then reports. Call before starting SDL: a bus that
// exists (a desktop session) is kept.
inline void avoidSessionBusAutolaunch() { setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0); }

}  // namespace qvtest
