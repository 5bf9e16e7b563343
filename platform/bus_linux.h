#pragma once
// A private connection to a D-Bus bus, made with a deadline. GIO's own connect has no time limit:
// a bus that accepts the connection and never answers would hold its caller for good.
#include <gio/gio.h>

#include <chrono>

namespace platform {

// A new private connection to the bus of `type` at its usual address (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS when set), made on a thread of its own; null with `*error` set (when
// `error` is not null) when the bus failed or gave no connection within `limit`. An attempt that
// ran out is cancelled and, should it still succeed, its connection is closed. Private, because
// GIO's shared connections end the process when their bus goes away. The caller owns the result.
GDBusConnection* bus_connect(GBusType type, std::chrono::milliseconds limit, GError** error);

}  // namespace platform
