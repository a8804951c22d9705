/*
 * Turns the stored map of action id to key text into key combinations and back, and answers which
 * action a combination triggers. The map keeps plain text; lookups parse it again on use through
 * bound_combo, while changes made here go through hotkey_binding_set, which stores the normalised
 * text. An absent entry and an empty one differ: absent means never bound, empty means removed by
 * the user. hotkeys_fill_missing relies on that difference when it restores defaults after a load.
 * The action table and the HotkeyAction enum must keep the same order, because loops cast the row
 * index to the action.
 */
#include "korvid/settings/hotkeys.h"

#include <utility>

#include <algorithm>
#include <charconv>

#include "korvid/settings/kit.h"
#include "korvid/util/utf8.h"

namespace korvid::settings {

// The section is read as a bare string map. Action ids and key texts are not checked at this
// point, so a text that makes no sense shows up later, when bound_combo fails to parse it.
Status Codec<HotkeysSettings>::read(const TomlValue& v, HotkeysSettings& out, KeyPath& p) {
  return Codec<std::map<std::string, std::string>>::read(v, out.bindings, p);
}

Result<TomlValue> Codec<HotkeysSettings>::write(const HotkeysSettings& v, KeyPath& p) {
  return Codec<std::map<std::string, std::string>>::write(v.bindings, p);
}

void Codec<HotkeysSettings>::text(const HotkeysSettings& v, std::string& out) {
  out += "HotkeysSettings ";
  Codec<std::map<std::string, std::string>>::text(v.bindings, out);
}

// ---- Actions ----

const std::array<HotkeyActionInfo, HOTKEY_ACTION_COUNT>& hotkey_actions() {
  // The columns used here are the id, which is the key in the bindings map, and the default text.
  // Row i must describe the action with enum value i. An empty default leaves the action unbound;
  // a default that does not parse or cannot fire would be dropped silently by bind_text.
  static const std::array<HotkeyActionInfo, HOTKEY_ACTION_COUNT> t = {{
      {"open_connections", "OpenConnections", "", "Открыть окно подключений"},
      {"add_dom", "AddDom", "", "Добавить стакан (DOM)"},
      {"add_tape", "AddTape", "", "Добавить ленту"},
      {"close_panel", "ClosePanel", "", "Закрыть панель под курсором"},
      {"clear_dom_column", "ClearDomColumn", "X", "Очистить колонку стакана"},
      {"reset_dom", "ResetDom", "R", "Очистить стакан целиком"},
      {"toggle_panel_header", "TogglePanelHeader", "H", "Скрыть/показать шапку панели"},
      {"toggle_all_headers", "ToggleAllHeaders", "Shift+H", "Скрыть/показать шапки всех панелей"},
      {"recenter", "Recenter", "C", "Центрировать стакан"},
      {"recenter_all", "RecenterAll", "Shift+C", "Центрировать все стаканы"},
      {"drag_panel", "DragPanel", "Ctrl", "Перетащить панель без шапки"},
      {"dock_merge", "DockMerge", "Shift", "Совместить панели во вкладки"},
      {"trade_buy_market", "TradeBuyMarket", "W", "Купить по рынку"},
      {"trade_sell_market", "TradeSellMarket", "S", "Продать по рынку"},
      {"trade_buy_at_bid", "TradeBuyAtBid", "A", "Купить по биду"},
      {"trade_sell_at_ask", "TradeSellAtAsk", "D", "Продать по аску"},
      {"trade_close_position", "TradeClosePosition", "Ctrl+W", "Закрыть позицию"},
      {"trade_reverse_position", "TradeReversePosition", "Ctrl+R", "Перевернуть позицию"},
      {"trade_cancel_all", "TradeCancelAll", "Space", "Снять все заявки"},
      {"toggle_bubble_zone", "ToggleBubbleZone", "Z", "Свернуть зону под курсором"},
      {"bubble_signal_level", "BubbleSignalLevel", "L", "Сигнальный уровень (клик по книге)"},
      {"bubble_manual_ruler", "BubbleManualRuler", "G", "Ручная линейка (два клика)"},
      {"bubble_volume_unit", "BubbleVolumeUnit", "M", "Рабочий объём: лоты / $ (под курсором)"},
      {"chart_reset", "ChartReset", "Alt+R", "График: сбросить вид"},
      {"chart_zoom_in", "ChartZoomIn", "=", "График: приблизить"},
      {"chart_zoom_out", "ChartZoomOut", "-", "График: отдалить"},
      {"chart_pan_left", "ChartPanLeft", "Left", "График: сдвинуть в прошлое"},
      {"chart_pan_right", "ChartPanRight", "Right", "График: сдвинуть к живому краю"},
      {"chart_home", "ChartHome", "Home", "График: к началу истории"},
      {"chart_log_scale", "ChartLogScale", "Alt+L", "График: лог. шкала"},
      {"chart_percent_scale", "ChartPercentScale", "Alt+P", "График: процентная шкала"},
      {"chart_invert_scale", "ChartInvertScale", "Alt+I", "График: инвертировать шкалу"},
      {"chart_tool_trend", "ChartToolTrend", "Alt+T", "График: тренд"},
      {"chart_tool_horizontal", "ChartToolHorizontal", "Alt+H", "График: горизонталь"},
      {"chart_tool_vertical", "ChartToolVertical", "Alt+V", "График: вертикаль"},
      {"chart_tool_rectangle", "ChartToolRectangle", "Alt+Shift+R", "График: прямоугольник"},
      {"chart_tool_fibonacci", "ChartToolFibonacci", "Alt+F", "График: Фибоначчи"},
      {"chart_tool_elliott", "ChartToolElliott", "Alt+Shift+F", "График: волны Эллиотта"},
      {"chart_drawing_magnet", "ChartDrawingMagnet", "Alt+M", "График: магнит к OHLC"},
      {"chart_drawing_keep", "ChartDrawingKeep", "Alt+K", "График: оставлять инструмент"},
      {"chart_drawing_lock_all", "ChartDrawingLockAll", "", "График: заблокировать рисунки"},
      {"chart_drawing_hide_all", "ChartDrawingHideAll", "", "График: скрыть рисунки"},
      {"chart_drawing_remove_all", "ChartDrawingRemoveAll", "", "График: удалить рисунки"},
  }};
  return t;
}

// ---- Key texts ----

namespace {

// Changes A to Z and leaves other bytes alone, so multi-byte UTF-8 sequences come through intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `text` is the spelling written out; `accepted` holds the spellings understood on input. The
// latter must be lower case, since they are compared with lowered text, and must include the
// lowered `text`, or a saved key would not read back.
struct NamedKeyName {
  std::string_view text;
  std::vector<std::string_view> accepted;
};

// Indexed by NamedKeyKind, the F keys last.
const std::array<NamedKeyName, 14>& named_key_names() {
  static const std::array<NamedKeyName, 14> t = {{
      {"Tab", {"tab"}},
      {"Enter", {"enter", "return"}},
      {"Space", {"space"}},
      {"Backspace", {"back", "backspace"}},
      {"Delete", {"del", "delete"}},
      {"Insert", {"ins", "insert"}},
      {"Home", {"home"}},
      {"End", {"end"}},
      {"PgUp", {"pgup", "pageup"}},
      {"PgDn", {"pgdn", "pagedown"}},
      {"Up", {"up", "arrowup"}},
      {"Down", {"down", "arrowdown"}},
      {"Left", {"left", "arrowleft"}},
      {"Right", {"right", "arrowright"}},
  }};
  return t;
}

// Trimmed of Unicode white space; none for text that is not UTF-8.
std::optional<std::string_view> trimmed(std::string_view s) {
  // Validity is checked before trimming, so the parsers below work on well-formed UTF-8.
  if (!utf8::is_valid(s)) return std::nullopt;
  return utf8::trim(s);
}

}  // namespace

// Trims and ignores case, so " Control " gives Ctrl. Aliases are accepted on input, but
// hotkey_modifier_text writes one spelling for each modifier.
std::optional<HotkeyModifier> hotkey_modifier_parse(std::string_view text) {
  std::optional<std::string_view> t = trimmed(text);
  if (!t) return std::nullopt;
  std::string s = ascii_lower(*t);
  if (s == "ctrl" || s == "control") return HotkeyModifier::Ctrl;
  if (s == "alt") return HotkeyModifier::Alt;
  if (s == "shift") return HotkeyModifier::Shift;
  if (s == "super" || s == "meta" || s == "win" || s == "cmd") return HotkeyModifier::Super;
  return std::nullopt;
}

// Does not trim; parse_hotkey passes a trimmed piece. The table index becomes the NamedKeyKind, so
// reordering the table changes which key a name means.
std::optional<HotkeyNamedKey> named_key_parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s = ascii_lower(text);
  const auto& names = named_key_names();
  for (size_t i = 0; i < names.size(); ++i)
    for (std::string_view a : names[i].accepted)
      if (a == s) return HotkeyNamedKey{static_cast<NamedKeyKind>(i), 0};
  // "f" and a decimal number that fits a byte, 1 to 24; leading zeros are fine.
  if (s.size() < 2 || s[0] != 'f') return std::nullopt;
  // The byte type does part of the range check: "f300" overflows and from_chars reports an error,
  // while "f0" and "f25" convert and fail the 1 to 24 test. "f5x" is refused because the
  // conversion stops before the end.
  uint8_t n = 0;
  const char* first = s.data() + 1;
  const char* last = s.data() + s.size();
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last || *first == '+' || *first == '-') return std::nullopt;
  if (n < 1 || n > 24) return std::nullopt;
  return HotkeyNamedKey{NamedKeyKind::F, n};
}

// Accepts either a lone modifier or modifiers followed by one key, joined by "+". "Alt+Shift+R"
// sets alt and shift and gives the key 'r'. "Ctrl+Shift" gives nothing, because the last part must
// be a character or a named key.
std::optional<KeyCombo> parse_hotkey(std::string_view text) {
  std::optional<std::string_view> t = trimmed(text);
  if (!t || t->empty()) return std::nullopt;
  // Tried before splitting, since the last piece is never matched against the modifiers further
  // down. This is how "Ctrl" alone becomes a combination whose key is the modifier itself.
  if (std::optional<HotkeyModifier> m = hotkey_modifier_parse(*t)) return KeyCombo{*m};

  // Empty pieces are kept on purpose: "Ctrl++" splits into "Ctrl", "" and "", and the empty middle
  // piece makes the loop below refuse it.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t plus = t->find('+', start);
    if (plus == std::string_view::npos) {
      pieces.push_back(t->substr(start));
      break;
    }
    pieces.push_back(t->substr(start, plus - start));
    start = plus + 1;
  }

  KeyCombo c;
  // Every piece but the last must be a modifier. Order does not matter, and a repeated modifier
  // just sets its flag again.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    std::string_view piece = utf8::trim(pieces[i]);
    if (piece.empty()) return std::nullopt;
    std::optional<HotkeyModifier> m = hotkey_modifier_parse(piece);
    if (!m) return std::nullopt;
    switch (*m) {
      case HotkeyModifier::Ctrl: c.ctrl = true; break;
      case HotkeyModifier::Alt: c.alt = true; break;
      case HotkeyModifier::Shift: c.shift = true; break;
      case HotkeyModifier::Super: c.super = true; break;
    }
  }

  std::string_view last = utf8::trim(pieces.back());
  size_t pos = 0;
  // If decoding one code point consumes the whole piece, it is a character key. "F" therefore
  // means the letter, while "F5" has a byte left over and goes on to the named keys. An empty
  // piece ends up there too and is refused.
  std::optional<char32_t> first = last.empty() ? std::nullopt : utf8::decode(last, pos);
  if (first && pos == last.size()) {
    char32_t ch = *first;
    // "+" cannot be the key: it separates the parts. Control characters are no keys either.
    if (ch == U'+' || ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F)) return std::nullopt;
    // Letters are stored in lower case, so "W" and "w" are the same key; Shift counts only when it
    // is written as a modifier.
    if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
    c.key = ch;
    return c;
  }
  std::optional<HotkeyNamedKey> named = named_key_parse(last);
  if (!named) return std::nullopt;
  c.key = *named;
  return c;
}

// The F keys have no row in the table, so they must be handled before the lookup. The bound check
// covers a kind value outside it.
std::string named_key_text(HotkeyNamedKey k) {
  if (k.kind == NamedKeyKind::F) return "F" + std::to_string(k.f);
  const auto& names = named_key_names();
  size_t i = static_cast<size_t>(k.kind);
  return i < names.size() ? std::string(names[i].text) : std::string("?");
}

std::string_view hotkey_modifier_text(HotkeyModifier m) {
  switch (m) {
    case HotkeyModifier::Ctrl: return "Ctrl";
    case HotkeyModifier::Alt: return "Alt";
    case HotkeyModifier::Shift: return "Shift";
    case HotkeyModifier::Super: return "Super";
  }
  return "?";
}

// Reverses the lowering done by parse_hotkey for a to z, so the key 'w' is shown and saved as "W".
std::string hotkey_key_text(const HotkeyKey& k) {
  if (const char32_t* c = std::get_if<char32_t>(&k)) {
    std::string out;
    utf8::append(out, (*c >= U'a' && *c <= U'z') ? *c - U'a' + U'A' : *c);
    return out;
  }
  if (const HotkeyNamedKey* n = std::get_if<HotkeyNamedKey>(&k)) return named_key_text(*n);
  return std::string(hotkey_modifier_text(std::get<HotkeyModifier>(k)));
}

// Writes modifiers in a fixed order, so "shift+ctrl+w" comes back as "Ctrl+Shift+W". When the key
// is itself a modifier, the flags are left out and its name stands alone.
std::string key_combo_text(const KeyCombo& c) {
  std::string out;
  if (!std::holds_alternative<HotkeyModifier>(c.key)) {
    if (c.ctrl) out += "Ctrl+";
    if (c.alt) out += "Alt+";
    if (c.shift) out += "Shift+";
    if (c.super) out += "Super+";
  }
  out += hotkey_key_text(c.key);
  return out;
}

// ---- Operations on the bindings ----

namespace {

// An absent entry, an empty one and one that does not parse all give nothing. Callers that must
// tell a removed binding from the others also ask removed_by_user.
std::optional<KeyCombo> bound_combo(const HotkeysSettings& h, HotkeyAction a) {
  auto it = h.bindings.find(std::string(hotkey_action_info(a).id));
  if (it == h.bindings.end()) return std::nullopt;
  return parse_hotkey(it->second);
}

bool is_bare_modifier(const KeyCombo& c) { return std::holds_alternative<HotkeyModifier>(c.key); }

// Leaves the map unchanged when the text does not parse or the combination cannot fire.
void bind_text(HotkeysSettings& h, HotkeyAction a, std::string_view text) {
  if (std::optional<KeyCombo> c = parse_hotkey(text)) (void)hotkey_binding_set(h, a, *c);
}

// An entry stored empty is a binding the user removed.
bool removed_by_user(const HotkeysSettings& h, HotkeyAction a) {
  auto it = h.bindings.find(std::string(hotkey_action_info(a).id));
  return it != h.bindings.end() && it->second.empty();
}

}  // namespace

// Returns the raw stored text: nothing when there is no entry, an empty string when the user
// removed the binding.
std::optional<std::string> hotkey_binding_text(const HotkeysSettings& h, HotkeyAction a) {
  auto it = h.bindings.find(std::string(hotkey_action_info(a).id));
  if (it == h.bindings.end()) return std::nullopt;
  return it->second;
}

// Narrower than parse_hotkey: F13 to F24 and non-ASCII characters parse but are refused here.
// Capitals are refused as well, since a parsed letter key is lower case.
bool hotkey_combo_can_fire(const KeyCombo& c) {
  if (std::holds_alternative<HotkeyModifier>(c.key)) return true;  // tested while the mouse acts
  if (const HotkeyNamedKey* n = std::get_if<HotkeyNamedKey>(&c.key))
    return n->kind != NamedKeyKind::F || (n->f >= 1 && n->f <= 12);
  char32_t ch = std::get<char32_t>(c.key);
  return ch >= 0x20 && ch <= 0x7e && !(ch >= 'A' && ch <= 'Z');
}

// On refusal the old binding stays. On success the normalised text replaces whatever was there,
// including the empty mark of a removed binding. Other actions with the same combination are not
// touched; hotkey_conflicts finds those.
bool hotkey_binding_set(HotkeysSettings& h, HotkeyAction a, const KeyCombo& combo) {
  if (!hotkey_combo_can_fire(combo)) return false;
  h.bindings.insert_or_assign(std::string(hotkey_action_info(a).id), key_combo_text(combo));
  return true;
}

// Returns the text that was removed, or nothing when there was no binding. An action without an
// entry does not gain an empty one, so it is not marked as removed.
std::optional<std::string> hotkey_binding_remove(HotkeysSettings& h, HotkeyAction a) {
  auto it = h.bindings.find(std::string(hotkey_action_info(a).id));
  if (it == h.bindings.end() || it->second.empty()) return std::nullopt;
  // Kept as an empty entry, so the repair after the next load leaves it unbound.
  std::string text = std::exchange(it->second, std::string());
  return text;
}

// Shows a dash for no binding, the stored text with " (?)" when it does not parse, and otherwise
// the normalised form.
std::string hotkey_binding_label(const HotkeysSettings& h, HotkeyAction a) {
  std::optional<std::string> text = hotkey_binding_text(h, a);
  if (!text || text->empty()) return "—";
  std::optional<KeyCombo> c = parse_hotkey(*text);
  if (!c) return *text + " (?)";
  return key_combo_text(*c);
}

// When several actions share the combination, the one earliest in enum order wins.
std::optional<HotkeyAction> hotkey_action_for_combo(const HotkeysSettings& h, const KeyCombo& combo) {
  for (uint8_t i = 0; i < HOTKEY_ACTION_COUNT; ++i) {
    auto a = static_cast<HotkeyAction>(i);
    if (std::optional<KeyCombo> c = bound_combo(h, a); c && *c == combo) return a;
  }
  return std::nullopt;
}

// Lone modifiers are left out, as they are held during mouse actions rather than pressed as
// shortcuts. An unbound action has no conflicts.
std::vector<HotkeyAction> hotkey_conflicts(const HotkeysSettings& h, HotkeyAction a) {
  std::vector<HotkeyAction> out;
  std::optional<KeyCombo> mine = bound_combo(h, a);
  if (!mine || is_bare_modifier(*mine)) return out;
  for (uint8_t i = 0; i < HOTKEY_ACTION_COUNT; ++i) {
    auto other = static_cast<HotkeyAction>(i);
    if (other == a) continue;
    if (std::optional<KeyCombo> c = bound_combo(h, other); c && *c == *mine) out.push_back(other);
  }
  return out;
}

// Gives a modifier only if docking is bound to a lone one that panel dragging does not also use.
// With both on Ctrl it returns nothing, which hotkeys_fill_missing takes as the sign to rebind
// docking.
std::optional<HotkeyModifier> dock_merge_modifier(const HotkeysSettings& h) {
  std::optional<KeyCombo> merge = bound_combo(h, HotkeyAction::DockMerge);
  if (!merge || !is_bare_modifier(*merge)) return std::nullopt;
  HotkeyModifier m = std::get<HotkeyModifier>(merge->key);
  std::optional<KeyCombo> drag = bound_combo(h, HotkeyAction::DragPanel);
  if (drag && is_bare_modifier(*drag) && std::get<HotkeyModifier>(drag->key) == m) return std::nullopt;
  return m;
}

// Actions with an empty default get no entry at all rather than an empty one, which would read as
// removed by the user.
HotkeysSettings hotkeys_settings_default() {
  HotkeysSettings h;
  for (uint8_t i = 0; i < HOTKEY_ACTION_COUNT; ++i) {
    std::string_view text = hotkey_actions()[i].default_text;
    if (!text.empty()) bind_text(h, static_cast<HotkeyAction>(i), text);
  }
  return h;
}

void hotkeys_fill_missing(HotkeysSettings& h) {
  // Dragging and docking are restored even if the user removed them, because removed_by_user is
  // not asked here. Dragging comes first, since the choice of the docking modifier depends on it.
  if (!bound_combo(h, HotkeyAction::DragPanel)) bind_text(h, HotkeyAction::DragPanel, "Ctrl");
  if (!bound_combo(h, HotkeyAction::DockMerge)) bind_text(h, HotkeyAction::DockMerge, "Shift");
  if (!dock_merge_modifier(h)) {
    std::optional<KeyCombo> drag = bound_combo(h, HotkeyAction::DragPanel);
    bool drag_is_shift =
        drag && is_bare_modifier(*drag) && std::get<HotkeyModifier>(drag->key) == HotkeyModifier::Shift;
    // Picks a modifier that differs from the one for dragging. With both on Ctrl, docking moves to
    // Shift; with both on Shift, it moves to Alt. A docking binding that is not a lone modifier is
    // replaced too.
    bind_text(h, HotkeyAction::DockMerge, drag_is_shift ? "Alt" : "Shift");
  }
  // The range follows enum order, so an action inserted between these two is restored as well,
  // while those outside it, such as ClearDomColumn, stay unbound when missing.
  for (uint8_t i = static_cast<uint8_t>(HotkeyAction::TradeBuyMarket);
       i <= static_cast<uint8_t>(HotkeyAction::ChartDrawingKeep); ++i) {
    auto a = static_cast<HotkeyAction>(i);
    // An entry with unreadable text is overwritten by the default; an empty one is respected as
    // the user's removal.
    if (!bound_combo(h, a) && !removed_by_user(h, a)) bind_text(h, a, hotkey_actions()[i].default_text);
  }
}

}  // namespace korvid::settings
