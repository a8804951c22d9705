// How failed checks print records that have no printer of their own (gtest would dump bytes).
#pragma once

#include <ostream>

#include "korvid/settings/kit.h"
#include "korvid/settings/trading.h"
#include "korvid/ui/model/templates.h"

namespace korvid::settings {
inline void PrintTo(const ProtectionTemplate& t, std::ostream* os) { *os << debug_text(t); }
}  // namespace korvid::settings

namespace korvid::ui {
inline void PrintTo(const TemplateListEntry& e, std::ostream* os) {
  *os << "TemplateListEntry { slug: \"" << e.slug << "\", is_factory: " << e.is_factory
      << ", is_default: " << e.is_default << ", damaged: " << e.damaged << " }";
}
}  // namespace korvid::ui
