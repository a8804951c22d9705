/*
 * Maps the kind bytes of a header layout to strip items, in the order given. Buttons and the
 * account label carry an action code; the panel count carries none, which makes it plain text.
 */
#include "korvid/ui/panels/common/header_items.h"

#include <fmt/format.h>

namespace korvid::ui::panels::common {

std::string header_account_label(const std::optional<settings::AccountRef>& ref, const settings::ConnectionsSettings& c) {
  const settings::Account* a = ref ? settings::find_account(c, *ref) : nullptr;
  // Runs both when no reference was given and when the given one finds no account. If the default
  // finds none either, `a` stays null and the dash is shown.
  if (!a)
    if (const auto d = settings::default_account_ref(c)) a = settings::find_account(c, *d);
  return fmt::format("Счёт: {}", a ? a->name : std::string("—"));
}

std::vector<HeaderItem> panel_header_items(const std::vector<uint8_t>& kinds, uint64_t panel_count,
                                           const std::optional<settings::AccountRef>& ref,
                                           const settings::ConnectionsSettings& c) {
  std::vector<HeaderItem> out;
  auto button = [&](const char* label, uint8_t code) { out.push_back({label, code}); };
  for (uint8_t k : kinds) {
    // Action codes do not follow the kinds: kind 2 gives code 5, kind 3 gives 3 and 4. An unknown
    // kind adds nothing, and a repeated kind adds its items again.
    switch (k) {
      case 0: out.push_back({header_account_label(ref, c), 0}); break;
      case 1: button("Ступень \u2212", 1), button("Ступень +", 2); break;
      case 2: button("Центрировать", 5); break;
      case 3: button("Масштаб \u2212", 3), button("Масштаб +", 4); break;
      case 4: button("Панель заметок", 6); break;
      case 5: button("Создать страницу", 7); break;
      case 6: button("Шрифт \u2212", 8), button("Шрифт +", 9); break;
      case 7: out.push_back({fmt::format("Панелей: {}", panel_count), std::nullopt}); break;
      case 8: button("Панели\u2026", 10); break;
      case 9: button("Настройки\u2026", 11); break;
      default: break;
    }
  }
  return out;
}

}  // namespace korvid::ui::panels::common
