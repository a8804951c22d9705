// What the objects answer on the bus: the properties by interface, then each interface's methods.
#include <array>

#include "korvid/ui/a11y/atspi_wire.h"
#include "korvid/ui/a11y/bridge.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::a11y {

namespace {

spdlog::logger& answer_log() { return log::get("korvid::ui::a11y"); }

constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

}  // namespace

// ---- writing values ----

// libdbus refuses (and aborts on) text that is not UTF-8.
void atspi_add_string(DBusMessageIter* it, std::string_view s) {
  const std::string text = utf8::repaired(s);
  const char* p = text.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}
void atspi_add_i32(DBusMessageIter* it, int32_t v) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v); }
void atspi_add_u32(DBusMessageIter* it, uint32_t v) { dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v); }
void atspi_add_bool(DBusMessageIter* it, bool v) {
  dbus_bool_t b = v ? TRUE : FALSE;
  dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
}
void atspi_add_ref(DBusMessageIter* it, const std::string& name, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  const char* n = name.c_str();
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &n);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}
void atspi_add_box(DBusMessageIter* it, const AtspiBox& box) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  for (int32_t v : {box.x, box.y, box.w, box.h}) atspi_add_i32(&s, v);
  dbus_message_iter_close_container(it, &s);
}

namespace {

void add_obj(AtspiBus& b, DBusMessageIter* it, const std::optional<AtspiObj>& o) {
  if (!o) {
    atspi_add_ref(it, b.desktop_name, b.desktop_path);
  } else {
    atspi_add_ref(it, b.name, atspi_path_of(*o));
  }
}
void add_null(AtspiBus& b, DBusMessageIter* it) { atspi_add_ref(it, b.name, kNullPath); }
void add_empty(DBusMessageIter* it, const char* sig) {
  DBusMessageIter arr;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, sig, &arr);
  dbus_message_iter_close_container(it, &arr);
}

// ---- properties ----

using PropWriter = void (*)(AtspiBus&, const AtspiObj&, DBusMessageIter*);
struct Prop {
  AtspiIface iface;
  const char* name;
  const char* sig;
  PropWriter write;
};
using I = AtspiIface;
const Prop kProps[] = {
    {I::Accessible, "Name", "s", [](AtspiBus&, const AtspiObj& o, DBusMessageIter* it) { atspi_add_string(it, atspi_name_of(o)); }},
    {I::Accessible, "Description", "s", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_string(it, ""); }},
    {I::Accessible, "Parent", "(so)",
     [](AtspiBus& b, const AtspiObj& o, DBusMessageIter* it) { add_obj(b, it, atspi_parent_of(o)); }},
    {I::Accessible, "ChildCount", "i",
     [](AtspiBus& b, const AtspiObj& o, DBusMessageIter* it) {
       atspi_add_i32(it, static_cast<int32_t>(atspi_children_of(b.windows, o).size()));
     }},
    {I::Accessible, "Locale", "s", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_string(it, ""); }},
    {I::Accessible, "AccessibleId", "s",
     [](AtspiBus&, const AtspiObj& o, DBusMessageIter* it) {
       atspi_add_string(it, o.w ? std::to_string(o.id) : std::string());
     }},
    {I::Application, "ToolkitName", "s", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_string(it, "Korvid"); }},
    {I::Application, "Version", "s", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_string(it, "1"); }},
    {I::Application, "AtspiVersion", "s", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_string(it, "2.1"); }},
    {I::Application, "Id", "i", [](AtspiBus& b, const AtspiObj&, DBusMessageIter* it) { atspi_add_i32(it, b.app_id); }},
    {I::Action, "NActions", "i",
     [](AtspiBus&, const AtspiObj& o, DBusMessageIter* it) {
       atspi_add_i32(it, static_cast<int32_t>(atspi_actions_of(o).size()));
     }},
    {I::Text, "CharacterCount", "i",
     [](AtspiBus&, const AtspiObj& o, DBusMessageIter* it) {
       atspi_add_i32(it, static_cast<int32_t>(utf8::char_count(atspi_text_of(o).value_or(""))));
     }},
    {I::Text, "CaretOffset", "i", [](AtspiBus&, const AtspiObj&, DBusMessageIter* it) { atspi_add_i32(it, 0); }},
};

void add_variant(AtspiBus& b, const AtspiObj& o, const Prop& p, DBusMessageIter* it) {
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, p.sig, &v);
  p.write(b, o, &v);
  dbus_message_iter_close_container(it, &v);
}

bool prop_served(const AtspiObj& o, const Prop& p, const char* iface) {
  auto offered = atspi_offered(o, iface);
  return offered && *offered == p.iface;
}

DBusMessage* answer_properties(AtspiBus& b, const AtspiObj& o, std::string_view member, DBusMessage* m) {
  const char* iface = nullptr;
  const char* name = nullptr;
  if (member == "Get" &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    for (const Prop& p : kProps) {
      if (name != std::string_view(p.name) || !prop_served(o, p, iface)) continue;
      DBusMessage* r = dbus_message_new_method_return(m);
      DBusMessageIter it;
      dbus_message_iter_init_append(r, &it);
      add_variant(b, o, p, &it);
      return r;
    }
    return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  }
  if (member == "GetAll" && dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID)) {
    DBusMessage* r = dbus_message_new_method_return(m);
    DBusMessageIter it, dict;
    dbus_message_iter_init_append(r, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const Prop& p : kProps) {
      if (!prop_served(o, p, iface)) continue;
      DBusMessageIter e;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
      atspi_add_string(&e, p.name);
      add_variant(b, o, p, &e);
      dbus_message_iter_close_container(&dict, &e);
    }
    dbus_message_iter_close_container(&it, &dict);
    return r;
  }
  if (member == "Set") {
    // The registry numbers the applications it embeds.
    DBusMessageIter it, v;
    if (!o.w && dbus_message_iter_init(m, &it) && dbus_message_iter_next(&it) && dbus_message_iter_next(&it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &v);
      if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&v, &b.app_id);
    }
    return dbus_message_new_method_return(m);
  }
  return nullptr;
}

// ---- the interfaces' methods; each writes its answer after `it`, false for a member it has not ----

bool answer_accessible(AtspiBus& b, const AtspiObj& o, std::string_view member, DBusMessage* m, DBusMessageIter* it) {
  DBusMessageIter arr;
  if (member == "GetChildAtIndex") {
    int32_t i = -1;
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
    const auto kids = atspi_children_of(b.windows, o);
    if (i >= 0 && static_cast<size_t>(i) < kids.size()) {
      add_obj(b, it, kids[static_cast<size_t>(i)]);
    } else {
      add_null(b, it);
    }
  } else if (member == "GetChildren") {
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(so)", &arr);
    for (const AtspiObj& k : atspi_children_of(b.windows, o)) add_obj(b, &arr, k);
    dbus_message_iter_close_container(it, &arr);
  } else if (member == "GetIndexInParent") {
    atspi_add_i32(it, atspi_index_in_parent(b.windows, o));
  } else if (member == "GetRelationSet") {
    add_empty(it, "(ua(so))");
  } else if (member == "GetRole") {
    atspi_add_u32(it, atspi_role_of(o));
  } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
    atspi_add_string(it, atspi_role_text(atspi_role_of(o)));
  } else if (member == "GetState") {
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "u", &arr);
    for (uint32_t w : atspi_states_of(o)) atspi_add_u32(&arr, w);
    dbus_message_iter_close_container(it, &arr);
  } else if (member == "GetAttributes") {
    add_empty(it, "{ss}");
  } else if (member == "GetApplication") {
    add_obj(b, it, AtspiObj{});
  } else if (member == "GetInterfaces") {
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &arr);
    for (const char* i : atspi_interfaces_of(o)) atspi_add_string(&arr, i);
    dbus_message_iter_close_container(it, &arr);
  } else {
    return false;
  }
  return true;
}

bool answer_application(AtspiBus&, const AtspiObj&, std::string_view member, DBusMessage*, DBusMessageIter* it) {
  if (member == "GetLocale" || member == "GetApplicationBusAddress") {
    atspi_add_string(it, "");
  } else if (member != "RegisterEventListener" && member != "DeregisterEventListener") {
    return false;
  }
  return true;
}

bool answer_component(AtspiBus& b, const AtspiObj& o, std::string_view member, DBusMessage* m, DBusMessageIter* it) {
  int32_t x = 0, y = 0;
  uint32_t coord = 0;
  if (member == "GetExtents") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &coord, DBUS_TYPE_INVALID);
    atspi_add_box(it, atspi_box_in(o, coord));
  } else if (member == "GetPosition") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &coord, DBUS_TYPE_INVALID);
    const AtspiBox box = atspi_box_in(o, coord);
    atspi_add_i32(it, box.x);
    atspi_add_i32(it, box.y);
  } else if (member == "GetSize") {
    const AtspiBox box = atspi_client_box(o);
    atspi_add_i32(it, box.w);
    atspi_add_i32(it, box.h);
  } else if (member == "Contains" || member == "GetAccessibleAtPoint") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coord,
                          DBUS_TYPE_INVALID);
    const auto [cx, cy] = atspi_client_point(o, x, y, coord);
    if (member == "Contains") {
      atspi_add_bool(it, atspi_inside(atspi_client_box(o), cx, cy));
    } else if (auto hit = atspi_at_point(*o.w, o.id, cx, cy)) {
      add_obj(b, it, atspi_node_obj(*o.w, *hit));
    } else {
      add_null(b, it);
    }
  } else if (member == "GetLayer") {
    atspi_add_u32(it, o.frame() ? 7 : 3);  // window, widget
  } else if (member == "GetMDIZOrder") {
    dbus_int16_t z = 0;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT16, &z);
  } else if (member == "GetAlpha") {
    double alpha = 1.0;
    dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &alpha);
  } else if (member == "GrabFocus" || member == "SetExtents" || member == "SetPosition" || member == "SetSize" ||
             member == "ScrollTo" || member == "ScrollToPoint") {
    atspi_add_bool(it, false);  // the trees keep their focus at the root; nothing is moved from outside
  } else {
    return false;
  }
  return true;
}

// A press from a reader goes where the dump's tree press goes: the window's adapter queues the
// node's action for the replay on the UI thread, and the loop is woken for it.
bool press(AtspiBus& b, const AtspiObj& o) {
  auto adapter = o.w->presses.lock();
  if (!adapter || !adapter->request(RequestKind::Click, o.id)) {
    answer_log().info("accessibility: a press through AT-SPI on «{}» found no such control in «{}» any more",
                      o.n->label, o.w->frame.title);
    return false;
  }
  answer_log().debug("accessibility: «{}» pressed through AT-SPI in «{}»", o.n->label, o.w->frame.title);
  if (b.wake_ui) b.wake_ui();
  return true;
}

bool answer_action(AtspiBus& b, const AtspiObj& o, std::string_view member, DBusMessage* m, DBusMessageIter* it) {
  const auto names = atspi_actions_of(o);
  int32_t i = -1;
  if (member != "GetActions") dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
  const bool valid = i >= 0 && static_cast<size_t>(i) < names.size();
  DBusMessageIter arr;
  if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription") {
    atspi_add_string(it, valid ? names[static_cast<size_t>(i)] : "");
  } else if (member == "GetKeyBinding") {
    atspi_add_string(it, "");
  } else if (member == "GetActions") {
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(sss)", &arr);
    for (const char* n : names) {
      DBusMessageIter s;
      dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &s);
      atspi_add_string(&s, n);
      atspi_add_string(&s, n);
      atspi_add_string(&s, "");
      dbus_message_iter_close_container(&arr, &s);
    }
    dbus_message_iter_close_container(it, &arr);
  } else if (member == "DoAction") {
    // Every action of a node is its click: the replay runs what the click runs.
    atspi_add_bool(it, valid && press(b, o));
  } else {
    return false;
  }
  return true;
}

void add_range(DBusMessageIter* it, const AtspiTextRange& r) {
  atspi_add_string(it, r.text);
  atspi_add_i32(it, r.start);
  atspi_add_i32(it, r.end);
}
void add_four(DBusMessageIter* it, const AtspiBox& box) {
  for (int32_t v : {box.x, box.y, box.w, box.h}) atspi_add_i32(it, v);
}

// The text's questions that take offsets and boxes; the rest are answered by answer_text.
bool answer_text_geometry(const AtspiObj& o, const std::string& text, std::string_view member, DBusMessage* m,
                          DBusMessageIter* it) {
  int32_t a = 0, c = 0;
  uint32_t coord = 0;
  if (member == "GetCharacterExtents") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_UINT32, &coord, DBUS_TYPE_INVALID);
    add_four(it, atspi_character_box(o, text, a, coord));
  } else if (member == "GetRangeExtents") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_UINT32, &coord,
                          DBUS_TYPE_INVALID);
    add_four(it, atspi_range_box(o, text, a, c, coord));
  } else if (member == "GetOffsetAtPoint") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_UINT32, &coord,
                          DBUS_TYPE_INVALID);
    atspi_add_i32(it, atspi_offset_at_point(o, text, a, c, coord));
  } else if (member == "GetBoundedRanges") {
    add_empty(it, "(iisv)");
  } else {
    return false;
  }
  return true;
}

bool answer_text(AtspiBus&, const AtspiObj& o, std::string_view member, DBusMessage* m, DBusMessageIter* it) {
  const std::string text = atspi_text_of(o).value_or("");
  int32_t a = 0, c = -1;
  uint32_t kind = 0;
  if (member == "GetText") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_INVALID);
    atspi_add_string(it, atspi_text_slice(text, a, c));
  } else if (member == "GetTextAtOffset" || member == "GetTextBeforeOffset" || member == "GetTextAfterOffset" ||
             member == "GetStringAtOffset") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_UINT32, &kind, DBUS_TYPE_INVALID);
    const auto unit =
        member == "GetStringAtOffset" ? atspi_unit_of_granularity(kind) : atspi_unit_of_boundary(kind);
    const int shift = member == "GetTextBeforeOffset" ? -1 : member == "GetTextAfterOffset" ? 1 : 0;
    add_range(it, unit ? atspi_text_at(text, a, *unit, shift) : AtspiTextRange{});
  } else if (member == "GetCharacterAtOffset") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID);
    const std::string one = atspi_text_slice(text, a, a + 1);
    size_t pos = 0;
    atspi_add_i32(it, a < 0 || one.empty() ? 0 : static_cast<int32_t>(utf8::decode(one, pos).value_or(0xFFFD)));
  } else if (member == "GetNSelections") {
    atspi_add_i32(it, 0);
  } else if (member == "GetSelection") {
    atspi_add_i32(it, 0);
    atspi_add_i32(it, 0);
  } else if (member == "SetCaretOffset" || member == "AddSelection" || member == "RemoveSelection" ||
             member == "SetSelection" || member == "ScrollSubstringTo" || member == "ScrollSubstringToPoint") {
    atspi_add_bool(it, false);  // nothing to select or scroll in a label
  } else if (member == "GetAttributeValue") {
    atspi_add_string(it, "");
  } else if (member == "GetAttributes" || member == "GetAttributeRun") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID);
    // One run of no attributes over the whole text.
    add_empty(it, "{ss}");
    atspi_add_i32(it, 0);
    atspi_add_i32(it, static_cast<int32_t>(utf8::char_count(text)));
  } else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
    add_empty(it, "{ss}");
  } else {
    return answer_text_geometry(o, text, member, m, it);
  }
  return true;
}

using Answer = bool (*)(AtspiBus&, const AtspiObj&, std::string_view, DBusMessage*, DBusMessageIter*);
Answer answer_of(AtspiIface iface) {
  switch (iface) {
    case AtspiIface::Accessible: return answer_accessible;
    case AtspiIface::Application: return answer_application;
    case AtspiIface::Component: return answer_component;
    case AtspiIface::Action: return answer_action;
    case AtspiIface::Text: return answer_text;
  }
  return nullptr;
}

DBusMessage* answer(AtspiBus& b, const AtspiObj& o, std::string_view iface, std::string_view member, DBusMessage* m) {
  if (iface == kProperties) return answer_properties(b, o, member, m);
  const auto offered = atspi_offered(o, iface);
  if (!offered) return nullptr;
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it;
  dbus_message_iter_init_append(r, &it);
  if (answer_of(*offered)(b, o, member, m, &it)) return r;
  dbus_message_unref(r);
  return nullptr;
}

DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
  AtspiBus& b = *static_cast<AtspiBus*>(data);
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* path = dbus_message_get_path(m);
  const char* iface = dbus_message_get_interface(m);
  const char* member = dbus_message_get_member(m);
  if (!path || !member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessage* r = nullptr;
  if (auto o = atspi_resolve(b.windows, path)) {
    r = answer(b, *o, iface ? iface : "", member, m);
    if (!r) r = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not served");
  } else {
    if (std::string_view(member) == "DoAction")
      answer_log().info("accessibility: a press through AT-SPI on {} found no such control any more", path);
    r = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_OBJECT, "gone");
  }
  if (r) {
    dbus_connection_send(c, r, nullptr);
    dbus_message_unref(r);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}
const DBusObjectPathVTable kObjects = {nullptr, on_message, nullptr, nullptr, nullptr, nullptr};

// The readers' cache asks for every object at once; they are asked for one by one instead.
DBusHandlerResult on_cache(DBusConnection* c, DBusMessage* m, void*) {
  if (!dbus_message_is_method_call(m, "org.a11y.atspi.Cache", "GetItems")) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it;
  dbus_message_iter_init_append(r, &it);
  add_empty(&it, "((so)(so)(so)iiassusau)");
  dbus_connection_send(c, r, nullptr);
  dbus_message_unref(r);
  return DBUS_HANDLER_RESULT_HANDLED;
}
const DBusObjectPathVTable kCache = {nullptr, on_cache, nullptr, nullptr, nullptr, nullptr};

}  // namespace

bool atspi_serve_objects(AtspiBus& b) {
  return dbus_connection_register_fallback(b.conn, kAtspiObjectsPath, &kObjects, &b) &&
         dbus_connection_register_object_path(b.conn, "/org/a11y/atspi/cache", &kCache, nullptr);
}

}  // namespace korvid::ui::a11y
