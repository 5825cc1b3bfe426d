#pragma once
// The D-Bus session bus, when the session has one. Without one libdbus would start a bus of
// its own (dbus-launch) at the first session-bus call, and the first window's show asks for
// the bus on behalf of the accessibility bridge: the process never has one started for it.
namespace plat {

// Whether a session bus is there to be reached: the address the session gives
// (DBUS_SESSION_BUS_ADDRESS), or the user bus socket in the runtime folder
// ($XDG_RUNTIME_DIR/bus), which is what libdbus tries before it would start a bus.
bool SessionBusReachable(const char* busAddress, const char* runtimeDir);
bool SessionBusReachable();

// With the toolkit up and no bus to reach: the process's default session connection is made
// one that is not connected, so every session-bus call (the accessibility bridge's among
// them) finds no bus at once. With a bus, nothing changes. True when the bus is reachable.
bool KeepSessionBusToSession();

}  // namespace plat
