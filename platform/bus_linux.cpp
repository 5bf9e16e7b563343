/*
 * Opens a private bus connection on a detached thread while the caller waits on a condition
 * variable with a deadline. Both sides hold the attempt through a shared pointer, and its mutex
 * guards the result fields. A result in time is moved out to the caller. After a timeout the
 * attempt is cancelled, and whatever the thread still produces is released with it.
 */
#include "platform/bus_linux.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

// One attempt, shared by the caller and the thread that makes it: whichever is left last frees it.
struct Attempt {
  std::mutex m;
  std::condition_variable cv;
  GCancellable* cancel = g_cancellable_new();
  bool done = false;
  GDBusConnection* conn = nullptr;
  GError* error = nullptr;

  ~Attempt() {
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_clear_error(&error);
    g_object_unref(cancel);
  }
};

}  // namespace

GDBusConnection* bus_connect(GBusType type, std::chrono::milliseconds limit, GError** error) {
  auto a = std::make_shared<Attempt>();
  std::thread([a, type] {
    GError* e = nullptr;
    GDBusConnection* conn = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(type, a->cancel, &e);
    if (address) {
      conn =
          g_dbus_connection_new_for_address_sync(address,
                                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                 nullptr, a->cancel, &e);
      g_free(address);
    }
    std::lock_guard g(a->m);
    // Stored even when the caller has already left; the destructor then closes a connection that
    // came too late.
    a->conn = conn;
    a->error = e;
    a->done = true;
    a->cv.notify_all();
  }).detach();

  std::unique_lock g(a->m);
  // The predicate covers a thread that finished before this wait began, as well as spurious
  // wake-ups.
  if (!a->cv.wait_for(g, limit, [&] { return a->done; })) {
    g_cancellable_cancel(a->cancel);
    if (error)
      *error = g_error_new(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "o barramento não respondeu em %lld ms",
                           static_cast<long long>(limit.count()));
    return nullptr;
  }
  GDBusConnection* conn = a->conn;
  // Ownership moves to the caller; left in place, the pointer would make the destructor close the
  // connection being returned.
  a->conn = nullptr;
  if (!conn && error) {
    *error = a->error;
    a->error = nullptr;
  }
  return conn;
}

}  // namespace platform
