#include <string_view>

#include "korvid/texts/kit_texts.h"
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

KeyEditInput key_input_decode(const KeyEvent& e, uint32_t held) {
  KeyEditInput k;
  k.backspace = e.named == NamedKey::Backspace;
  k.escape = e.named == NamedKey::Escape;
  k.enter = e.named == NamedKey::Enter;
  k.select_all = (held & kModControl) != 0 && e.code == "KeyA";
  if (k.backspace || k.escape || k.enter || (held & (kModControl | kModAlt | kModSuper)) != 0) return k;
  k.character = !e.typed.empty()            ? first_printable(e.typed)
                : e.named == NamedKey::None ? first_printable(e.logical)
                                            : 0;
  return k;
}

bool field_key(texts::TextField& f, const KeyEditInput& k, FieldRule rule, texts::FieldRefusal* refused) {
  texts::FieldRefusal r = texts::FieldRefusal::None;
  if (k.select_all) {
    texts::text_field_select_all(f);
  } else if (k.backspace) {
    (void)texts::text_field_backspace(f);
  } else if (k.character != 0) {
    const auto c = static_cast<char32_t>(k.character);
    r = rule == FieldRule::Text ? texts::text_field_push_char(f, c)
                                : texts::number_field_push_char(f, c, rule == FieldRule::SignedNumber);
  } else {
    return false;
  }
  if (refused) *refused = r;
  return true;
}

}  // namespace korvid::ui::kit
