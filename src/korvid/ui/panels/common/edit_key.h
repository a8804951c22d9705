// A key event as a text editor reads it, for the rooms whose fields edit rich text (the notes
// pages, the DOM's price-note editor).
#pragma once

#include <string>

#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::common {

// `held`: the modifier bits held; under Ctrl, Alt or Super a key types nothing (it may be a
// command or a hotkey), as in the single-line fields.
inline input::LogicalKey editor_logical_key(const kit::KeyEvent& e, uint32_t held) {
  using kit::NamedKey;
  const bool ctrl = (held & kit::kModControl) != 0;
  input::LogicalKey logical;
  logical.named = e.logical_named;
  logical.escape = e.named == NamedKey::Escape;
  if (e.named == NamedKey::Enter) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Enter, 0};
  if (e.named == NamedKey::Backspace) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Backspace, 0};
  logical.text = !e.typed.empty() ? e.typed : e.named == NamedKey::None ? e.logical : std::string();
  if ((held & (kit::kModAlt | kit::kModSuper)) != 0) logical.text.clear();
  if (!logical.text.empty() && !ctrl) logical.named.reset();  // a typed character is text
  return logical;
}

}  // namespace korvid::ui::panels::common
