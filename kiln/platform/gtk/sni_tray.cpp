// The tray icon of current desktops: an org.kde.StatusNotifierItem on the
// session bus, registered with the desktop's StatusNotifierWatcher, its menu
// exported as com.canonical.dbusmenu.
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/linux/gobject_handle.hpp"
#include "tray_backends.hpp"
#include "tray_menu.hpp"

namespace kiln::platform::gtk {
namespace {

using linux_os::ErrorHandle;
using linux_os::ObjectHandle;

// Releases a GVariant held by VariantHandle; the pixmap put in it is ref-sunk first, so this drops
// a full reference.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHandle = std::unique_ptr<GVariant, VariantUnref>;

// Fixed object path at which start exports the item.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// Introspection data for the single exported interface; start registers interfaces[0], which is
// this one, and GDBus routes its calls and property reads to on_method and on_property.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// ARGB32 in network byte order, as the protocol wants it.
GVariant* pixmap_of(const Image& image) {
  // Each 4-byte RGBA pixel is rotated to ARGB: bytes 10, 20, 30, 255 become 255, 10, 20, 30. A
  // trailing partial pixel stays zero.
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  // Ref-sunk so the caller owns a full reference rather than a floating one.
  return g_variant_ref_sink(g_variant_builder_end(&pixmaps));
}

// A new floating empty pixmap array, consumed by whatever receives it: the GDBus property reply or
// the ToolTip tuple.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class SniTray final : public PlatformTray {
 public:
  SniTray(GDBusConnection* bus, const TraySpec& spec, TrayDelegate& delegate)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
        id_(spec.id),
        menu_on_left_click_(spec.menu_on_left_click),
        delegate_(delegate),
        pixmap_(pixmap_of(spec.image)) {
    // A process-wide counter gives each tray a distinct number; with the process id it forms the
    // bus name, so the second tray of process 4242 is org.kde.StatusNotifierItem-4242-2 with menu
    // path /MenuBar/2.
    static std::atomic<int> count = 0;
    const int number = ++count;
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(number);
    // Without menu items no popup or dbusmenu server is made and menu_path_ stays empty, which
    // on_property reports as the path /.
    if (!spec.menu.empty()) {
      popup_ = std::make_unique<TrayPopupMenu>(spec.menu, delegate);
      menu_path_ = "/MenuBar/" + std::to_string(number);
      export_menu(spec.menu);
    }
  }

  ~SniTray() override {
    // Teardown reverses start: stop watching, withdraw the object, then release the name only if
    // it was acquired.
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (object_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_);
    if (owned_)
      g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ReleaseName", g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                             nullptr, nullptr, nullptr);
    // Menu entries are owned by menu_root_; their handlers are cut here so activations no longer
    // reach this object.
    for (auto* item : menu_items_) g_signal_handlers_disconnect_by_data(item, this);
    // ReleaseName was only queued; flushing sends it before the connection reference is dropped.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }

  // Second stage of construction, called once by create_sni_tray: exports the object, claims the
  // bus name and starts watching for a watcher. Each failure returns an error, and whatever was
  // set up is undone by the destructor.
  Result<> start() {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, &error);
    if (node == nullptr) return fail_with("cannot describe the tray item", error);
    // Static so the table outlives the registration; no property setter is given because every
    // property is read-only.
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_.get(), item_path, node->interfaces[0], &vtable, this, nullptr,
                                                &error);
    g_dbus_node_info_unref(node);
    if (object_ == 0) return fail_with("cannot export the tray item", error);
    // DO_NOT_QUEUE: the name is ours now or never.
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name_.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // Blocks for up to 5000 ms waiting for the bus daemon's reply.
    if (reply == nullptr) return fail_with("cannot name the tray item", error);
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // Under the D-Bus specification a reply of 1 means this connection became primary owner;
    // anything else means it did not.
    if (answer != 1) return fail("cannot name the tray item: " + name_ + " is taken");
    // Set only here, so the destructor releases the name only when it was really acquired.
    owned_ = true;
    // Registers now, and again whenever a (new) watcher appears.
    watch_ = g_bus_watch_name_on_connection(bus_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_watcher_appeared, nullptr, this, nullptr);
    return {};
  }

 private:
  // Takes ownership of the GError so it is freed in every case, and appends its message to the
  // given context.
  static std::unexpected<Error> fail_with(const std::string& what, GError* error) {
    const ErrorHandle held(error);
    return fail(what + ": " + linux_os::message_of(held.get()));
  }

  // Builds a flat dbusmenu tree: each item becomes a direct child of a fresh root, keeps its id as
  // object data for on_menu_item, and is served at menu_path_.
  void export_menu(const std::vector<MenuItem>& items) {
    menu_root_.reset(dbusmenu_menuitem_new());
    for (const auto& item : items) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      // A shortcut is an array of key combinations, here just one: modifiers in the order control,
      // alt, shift, super, then the key text.
      if (item.accelerator) {
        const auto& a = *item.accelerator;
        GVariantBuilder keys;
        g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
        if (a.control) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_CONTROL);
        if (a.alt) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_ALT);
        if (a.shift) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SHIFT);
        if (a.super) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SUPER);
        g_variant_builder_add(&keys, "s", a.key.c_str());
        GVariant* combination = g_variant_builder_end(&keys);
        // The floating combination is consumed by the outer array, which the property setter then
        // takes.
        dbusmenu_menuitem_property_set_variant(entry, DBUSMENU_MENUITEM_PROP_SHORTCUT,
                                               g_variant_new_array(G_VARIANT_TYPE("as"), &combination, 1));
      }
      g_object_set_data_full(G_OBJECT(entry), "kiln-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item), this);
      dbusmenu_menuitem_child_append(menu_root_.get(), entry);
      menu_items_.push_back(entry);
      // The root now holds the entry, so the construction reference is dropped; menu_items_ keeps
      // plain pointers only for disconnecting handlers.
      g_object_unref(entry);
    }
    menu_server_.reset(dbusmenu_server_new(menu_path_.c_str()));
    dbusmenu_server_set_root(menu_server_.get(), menu_root_.get());
  }

  static void on_menu_item(DbusmenuMenuitem* entry, guint, gpointer data) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "kiln-id"));
    // An entry without an id is reported with an empty one.
    static_cast<SniTray*>(data)->delegate_.menu_event(id != nullptr ? id : "");
  }

  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    // The call goes to the watcher's unique owner name and its reply is not awaited, so a refused
    // registration is not seen here.
    g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
  }

  // Only activations arrive over the bus, so each one is reported as a press followed by a release
  // at the same point, with an empty rectangle.
  void click(MouseButton button, int x, int y) {
    TrayIconEvent event{.kind = TrayIconEventKind::click, .button = button, .state = MouseButtonState::down,
                        .id = id_, .position = {x, y}, .rect = {}};
    delegate_.icon_event(event);
    event.state = MouseButtonState::up;
    delegate_.icon_event(event);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string name(method);
    if (name == "Scroll") {
      // Scroll is answered and otherwise ignored; its arguments are an integer and a string, so it
      // must return before the two-integer read below.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Answered first: a handler may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Activate is a left click that opens the popup only when menu_on_left_click_ is set;
    // ContextMenu is a right click that opens any popup there is; SecondaryActivate is a middle
    // click. Other names get their empty answer and nothing more.
    if (name == "Activate") {
      self->click(MouseButton::left, x, y);
      if (self->menu_on_left_click_ && self->popup_) self->popup_->popup_at(x, y);
    } else if (name == "ContextMenu") {
      self->click(MouseButton::right, x, y);
      if (self->popup_) self->popup_->popup_at(x, y);
    } else if (name == "SecondaryActivate") {
      self->click(MouseButton::middle, x, y);
    }
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError** error, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->id_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // GDBus takes ownership of the returned value, so the stored pixmap gets an extra reference
    // rather than being handed over.
    if (name == "IconPixmap") return g_variant_ref(self->pixmap_.get());
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), "", "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Without a menu the root path / is given, since an object path cannot be empty.
    if (name == "Menu") return g_variant_new_object_path(self->menu_path_.empty() ? "/" : self->menu_path_.c_str());
    // Named icons, the title and the movie are all empty strings; only the pixmap carries the
    // image.
    if (name == "Title" || name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
      return g_variant_new_string("");
    // Any other name becomes a D-Bus UnknownProperty error.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  ObjectHandle<GDBusConnection> bus_;
  std::string id_;
  bool menu_on_left_click_;
  TrayDelegate& delegate_;
  VariantHandle pixmap_;
  std::string name_;
  std::string menu_path_;
  std::unique_ptr<TrayPopupMenu> popup_;
  ObjectHandle<DbusmenuServer> menu_server_;
  ObjectHandle<DbusmenuMenuitem> menu_root_;
  std::vector<DbusmenuMenuitem*> menu_items_;
  // Registration id of the exported object and the watch id; 0 means not set up, and the
  // destructor checks both.
  guint object_ = 0;
  guint watch_ = 0;
  bool owned_ = false;
};

}  // namespace

// Construct, then start: if start fails, the tray is destroyed on return, its destructor undoing
// what was set up, and the error is passed on.
Result<std::unique_ptr<PlatformTray>> create_sni_tray(GDBusConnection* bus, const TraySpec& spec,
                                                      TrayDelegate& delegate) {
  auto tray = std::make_unique<SniTray>(bus, spec, delegate);
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<PlatformTray>(std::move(tray));
}

}  // namespace kiln::platform::gtk
