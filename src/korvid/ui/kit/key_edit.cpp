#include <string_view>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::kit {

namespace {

// The first character of `s` that is not a control character; 0 when none.
uint32_t first_printable(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    auto c = utf8::decode(s, pos);
    if (!c) return 0;
    if (*c >= 0x20 && *c != 0x7f && !(*c >= 0x80 && *c < 0xa0)) return *c;
  }
  return 0;
}

}  // namespace

KeyEditInput key_input_decode(const KeyEvent& e, bool mods_held) {
  KeyEditInput k;
  k.backspace = e.named == NamedKey::Backspace;
  k.escape = e.named == NamedKey::Escape;
  k.enter = e.named == NamedKey::Enter;
  if (k.backspace || k.escape || k.enter || mods_held) return k;
  k.character = !e.typed.empty()            ? first_printable(e.typed)
                : e.named == NamedKey::None ? first_printable(e.logical)
                                            : 0;
  return k;
}

}  // namespace korvid::ui::kit
