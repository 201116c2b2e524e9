/*
 * Keeps the machine awake by trying two D-Bus services in turn: the desktop portal's Inhibit on
 * the session bus, then the login manager's Inhibit on the system bus. Each attempt opens its own
 * connection through connect. The portal lock keeps that connection and the request handle, and
 * closes both when destroyed. The login manager lock keeps only the received descriptor; its
 * connection is closed at once.
 */
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string>

#include "platform/linux/gobject_handle.hpp"
#include "platform/sleep_inhibitor.hpp"

// The desktop portal first: it is what a session offers its applications, and
// it ends the inhibition when we disconnect. Without one, the login manager's
// inhibitor lock on the system bus, which ends when its descriptor is closed.
// Each inhibition gets a private bus connection: a shared one would end the
// process if that bus went away.
namespace kiln::platform {
namespace {

using linux_os::ErrorHandle;
using linux_os::message_of;
using linux_os::ObjectHandle;

constexpr int call_timeout_ms = 5000;
// Portal flag bits for suspend and idle; asking for both gives 4|8 = 12.
constexpr unsigned portal_suspend = 4;
constexpr unsigned portal_idle = 8;

// A GVariantType is its type string, so the text is cast directly rather than built.
const GVariantType* variant_type(const char* text) { return reinterpret_cast<const GVariantType*>(text); }

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHandle = std::unique_ptr<GVariant, VariantUnref>;

Result<ObjectHandle<GDBusConnection>> connect(GBusType bus) {
  GError* raw = nullptr;
  // The address is resolved first so that a new, unshared connection can be made rather than the
  // process-wide one.
  char* address = g_dbus_address_get_for_bus_sync(bus, nullptr, &raw);
  if (address == nullptr) return fail(message_of(ErrorHandle(raw).get()));
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  g_free(address);
  // raw was set by whichever call failed; message_of turns a null error into "unknown error".
  if (connection == nullptr) return fail(message_of(ErrorHandle(raw).get()));
  return ObjectHandle<GDBusConnection>(connection);
}

class PortalLock final : public SleepLock {
 public:
  PortalLock(ObjectHandle<GDBusConnection> connection, std::string handle)
      : connection_(std::move(connection)), handle_(std::move(handle)) {}
  ~PortalLock() override {
    // No reply is awaited; flushing puts the call on the wire before the
    // connection, whose end releases it as well, is closed.
    g_dbus_connection_call(connection_.get(), "org.freedesktop.portal.Desktop", handle_.c_str(),
                           "org.freedesktop.portal.Request", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    // Blocks until the Close call has been written out.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  PortalLock(const PortalLock&) = delete;
  PortalLock& operator=(const PortalLock&) = delete;

 private:
  ObjectHandle<GDBusConnection> connection_;
  std::string handle_;
};

class LoginManagerLock final : public SleepLock {
 public:
  // Takes ownership of fd; closing it in the destructor ends the inhibition.
  explicit LoginManagerLock(int fd) : fd_(fd) {}
  ~LoginManagerLock() override { ::close(fd_); }
  LoginManagerLock(const LoginManagerLock&) = delete;
  LoginManagerLock& operator=(const LoginManagerLock&) = delete;

 private:
  int fd_;
};

// org.freedesktop.portal.Inhibit.Inhibit(window, flags, options) -> request handle.
Result<std::unique_ptr<SleepLock>> inhibit_through_portal(const SleepRequest& request) {
  auto connection = connect(G_BUS_TYPE_SESSION);
  if (!connection) return std::unexpected(connection.error());
  // System only gives 4, display only gives 8, and neither gives 0, which still goes out as a
  // request.
  const unsigned flags = (request.system ? portal_suspend : 0) | (request.display ? portal_idle : 0);
  GVariantBuilder options;
  g_variant_builder_init(&options, variant_type("a{sv}"));
  // The empty window identifier in the call below means no parent window.
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(request.why.c_str()));
  GError* raw = nullptr;
  const VariantHandle reply(g_dbus_connection_call_sync(
      connection->get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Inhibit", "Inhibit", g_variant_new("(sua{sv})", "", flags, &options), variant_type("(o)"),
      G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &raw));
  if (!reply) return fail(message_of(ErrorHandle(raw).get()));
  const char* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  // The handle points into reply; it is copied into the lock's string before reply is freed.
  return std::make_unique<PortalLock>(std::move(*connection), handle);
}

// org.freedesktop.login1.Manager.Inhibit(what, who, why, mode) -> descriptor.
Result<std::unique_ptr<SleepLock>> inhibit_through_login_manager(const SleepRequest& request) {
  auto connection = connect(G_BUS_TYPE_SYSTEM);
  if (!connection) return std::unexpected(connection.error());
  // Both flags give "sleep:idle", system only gives "sleep", and anything else, even neither flag,
  // gives "idle".
  const std::string what = request.system && request.display ? "sleep:idle" : request.system ? "sleep" : "idle";
  GError* raw = nullptr;
  GUnixFDList* received = nullptr;
  const VariantHandle reply(g_dbus_connection_call_with_unix_fd_list_sync(
      connection->get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "Inhibit", g_variant_new("(ssss)", what.c_str(), request.who.c_str(), request.why.c_str(), "block"),
      variant_type("(h)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &received, nullptr, &raw));
  // The list is wrapped before the error check so that it is released on every path.
  const ObjectHandle<GUnixFDList> descriptors(received);
  // The lock lives on the descriptor alone, so the connection is not kept.
  g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  if (!reply) return fail(message_of(ErrorHandle(raw).get()));
  gint32 index = -1;
  // The reply carries an index into the descriptor list, not the descriptor itself.
  g_variant_get(reply.get(), "(h)", &index);
  // A copy of our own, close-on-exec, so no child we start holds the lock.
  const int fd = descriptors ? g_unix_fd_list_get(descriptors.get(), index, &raw) : -1;
  // With no list, fd is -1 and raw is still null, hence the fixed message.
  if (fd < 0) return fail(raw != nullptr ? message_of(ErrorHandle(raw).get()) : "the reply carried no descriptor");
  return std::make_unique<LoginManagerLock>(fd);
}

class DbusSleepInhibitor final : public SleepInhibitor {
 public:
  Result<std::unique_ptr<SleepLock>> inhibit(const SleepRequest& request) override {
    auto portal = inhibit_through_portal(request);
    // The login manager is tried only when the portal fails.
    if (portal) return portal;
    auto login_manager = inhibit_through_login_manager(request);
    if (login_manager) return login_manager;
    return fail("cannot keep the system awake: desktop portal: " + portal.error().message +
                "; login manager: " + login_manager.error().message);
  }
};

}  // namespace

std::unique_ptr<SleepInhibitor> make_default_sleep_inhibitor() { return std::make_unique<DbusSleepInhibitor>(); }

}  // namespace kiln::platform
