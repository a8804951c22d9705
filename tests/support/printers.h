// How failed checks print values that have no printer of their own (gtest would dump bytes):
// the settings enumerations by their names, the trading enumerations by their journal texts,
// records field by field, and any other scoped enumeration of the namespaces listed at the end
// as its type and number. A test file that compares such values includes this header, so each
// of its checks prints them the same way.
#pragma once

#include <ostream>
#include <string_view>
#include <type_traits>

#include "korvid/core/price.h"
#include "korvid/core/trading/book_types.h"
#include "korvid/settings/enum_desc.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/trading.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/model/templates.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::testing {

// "korvid::core::DayState" from the compiler's own spelling of the template argument.
template <class E>
std::string_view enum_type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  const size_t at = f.find("E = ");
  if (at == std::string_view::npos) return "enum";
  f.remove_prefix(at + 4);
  return f.substr(0, f.find_first_of(";]"));
}

// A scoped enumeration that prints as bytes unless given a printer.
template <class E>
concept UnprintedEnum = std::is_enum_v<E> && !std::is_convertible_v<E, int> && !settings::SettingsEnum<E> &&
                        !requires(std::ostream& os, E e) { os << e; };

template <class E>
void print_enum_number(E e, std::ostream* os) {
  *os << enum_type_name<E>() << "(" << static_cast<long long>(static_cast<std::underlying_type_t<E>>(e)) << ")";
}

}  // namespace korvid::testing

namespace korvid::settings {
// The same shape as gtest's own fallback, so that the constraint picks this one.
template <class E>
  requires SettingsEnum<E>
void PrintTo(const E& e, std::ostream* os) {
  *os << enum_name(e);
}
inline void PrintTo(const ProtectionTemplate& t, std::ostream* os) { *os << debug_text(t); }
}  // namespace korvid::settings

namespace korvid::core {
inline void PrintTo(MarketSource s, std::ostream* os) { *os << market_source_name(s); }
}  // namespace korvid::core

namespace korvid::core::trading {
inline void PrintTo(OrderStatus s, std::ostream* os) { *os << order_status_text(s); }
inline void PrintTo(OrderSide s, std::ostream* os) { *os << order_side_text(s); }
inline void PrintTo(OrderKind k, std::ostream* os) { *os << order_kind_text(k); }
}  // namespace korvid::core::trading

namespace korvid::ui::model {
inline void PrintTo(const TemplateListEntry& e, std::ostream* os) {
  *os << "TemplateListEntry { slug: \"" << e.slug << "\", is_factory: " << e.is_factory
      << ", is_default: " << e.is_default << ", damaged: " << e.damaged << " }";
}

// The dialog kinds share one log name: the number tells them apart.
inline void PrintTo(PanelKind k, std::ostream* os) {
  *os << panel_kind_log_name(k) << "(" << static_cast<int>(k) << ")";
}
}  // namespace korvid::ui::model

namespace korvid::ui::app {
inline void PrintTo(const Pos& p, std::ostream* os) { *os << "Pos{" << p.x << ", " << p.y << "}"; }
inline void PrintTo(const SizeF& s, std::ostream* os) { *os << "SizeF{" << s.width << ", " << s.height << "}"; }
inline void PrintTo(const MonitorRect& m, std::ostream* os) {
  *os << "MonitorRect{" << m.x << ", " << m.y << ", " << m.width << ", " << m.height << "}";
}
}  // namespace korvid::ui::app

// Every other scoped enumeration of these namespaces prints as its type and number.
#define KORVID_PRINT_ENUMS_OF(ns)                \
  namespace ns {                                 \
  template <class E>                             \
    requires ::korvid::testing::UnprintedEnum<E> \
  void PrintTo(const E& e, std::ostream* os) {   \
    ::korvid::testing::print_enum_number(e, os); \
  }                                              \
  }
KORVID_PRINT_ENUMS_OF(korvid)
KORVID_PRINT_ENUMS_OF(korvid::core)
KORVID_PRINT_ENUMS_OF(korvid::core::trading)
KORVID_PRINT_ENUMS_OF(korvid::trading)
KORVID_PRINT_ENUMS_OF(korvid::texts)
KORVID_PRINT_ENUMS_OF(korvid::adapters)
KORVID_PRINT_ENUMS_OF(korvid::adapters::binance)
KORVID_PRINT_ENUMS_OF(korvid::adapters::quik)
KORVID_PRINT_ENUMS_OF(korvid::history_load)
KORVID_PRINT_ENUMS_OF(korvid::ui::model)
KORVID_PRINT_ENUMS_OF(korvid::ui::kit)
KORVID_PRINT_ENUMS_OF(korvid::ui::render)
KORVID_PRINT_ENUMS_OF(korvid::ui::input)
KORVID_PRINT_ENUMS_OF(korvid::ui::a11y)
KORVID_PRINT_ENUMS_OF(korvid::ui::dock)
KORVID_PRINT_ENUMS_OF(korvid::ui::app)
KORVID_PRINT_ENUMS_OF(korvid::ui::panels::common)
KORVID_PRINT_ENUMS_OF(korvid::ui::panels::chart)
KORVID_PRINT_ENUMS_OF(korvid::ui::panels::bubble)
KORVID_PRINT_ENUMS_OF(korvid::ui::panels::screener)
KORVID_PRINT_ENUMS_OF(korvid::ui::panels::trading)
KORVID_PRINT_ENUMS_OF(korvid::ui::dialogs::panel_settings)
KORVID_PRINT_ENUMS_OF(korvid::ui::dialogs::global_settings)
KORVID_PRINT_ENUMS_OF(korvid::ui::dialogs::color_picker)
KORVID_PRINT_ENUMS_OF(korvid::ui::dialogs::columns_add)
#undef KORVID_PRINT_ENUMS_OF
