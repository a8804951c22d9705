/*
 * Turns dialog state into rectangles on a draw list and strings on a text queue; the state passed
 * in is only read. Painters take a DrawTarget, usually built by body_target for a panel body, and
 * read theme, pointer and clock from it. The small helpers at the top do the pushing, and the text
 * field and the connection form are built from them. Several pieces are skipped when their
 * rectangle has no width or height, which lets a layout leave them out.
 */
#include "korvid/ui/dialogs/common/draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"
#include "korvid/adapters/control.h"
#include "korvid/texts/number_texts.h"

namespace korvid::ui::dialogs::common {

// Works on one byte at a time, alpha included, and halves each sum (510 at most) before it could
// spill into the next channel. Halves round down: 255 and 0 give 127.
PackedRgba mean(PackedRgba a, PackedRgba b) {
  PackedRgba out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= ((((a >> sh) & 0xff) + ((b >> sh) & 0xff)) / 2) << sh;
  return out;
}
PackedRgba with_alpha(PackedRgba c, uint8_t a) { return (c & 0x00ffffffu) | (PackedRgba{a} << 24); }

render::ClipRect clip_of(const Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

void text_at(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c) {
  if (s.empty()) return;
  render::text_queue_push_clipped(t.text, s, x, y, size, c);
}
void text_clipped(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip) {
  if (s.empty() || clip.w <= 0 || clip.h <= 0) return;
  render::push_text_run_at(t.text, s, x, y, size, c, clip_of(clip));
}
void text_mid(const DrawTarget& t, std::string_view s, float x, const Rect& band, float size, PackedRgba c) {
  text_at(t, s, x, band.y + (band.h - size) / 2, size, c);
}
// With an overlay list in the target, the string is copied into a run of its own for the overlay
// queue. Without one the call falls back to text_clipped, so a popup's painter need not know which
// target it has. Both ways drop empty text and empty clips.
void popup_text(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip) {
  if (!t.overlay) return text_clipped(t, s, x, y, size, c, clip);
  if (s.empty() || clip.w <= 0 || clip.h <= 0) return;
  render::TextRun r;
  r.text.assign(s);
  r.x = x;
  r.y = y;
  r.size = size;
  r.color = c;
  r.clip = clip_of(clip);
  render::text_queue_push_overlay(t.text, std::move(r));
}
bool inside(const Rect& r, float px, float py) { return r.contains(px, py); }
void line(render::DrawList& l, float x, float y, float w, PackedRgba c) {
  if (w > 0) render::fill_rect_push(l, {x, y, w, 1}, c);
}
void chip(const DrawTarget& t, const Rect& r, std::string_view label, bool enabled, std::optional<PackedRgba> custom) {
  if (r.w <= 0 || r.h <= 0) return;
  kit::draw_chip_button(r, label, t.m.font_size_normal, enabled, inside(r, t.px, t.py), t.m, t.list, t.text, custom);
}
void heading(const DrawTarget& t, const Rect& r, std::string_view title) {
  if (r.w > 0 && r.h > 0) render::fill_rect_push(t.list, r, t.m.header_fill);
  // Takes the last pixel row of the band, after the fill, so the fill does not cover it.
  if (r.w > 0) line(t.list, r.x, r.y + r.h - 1, r.w, t.m.border);
  text_mid(t, title, r.x + 4, r, t.m.font_size_small, t.m.text_secondary);
}

// Counts characters, not bytes: a masked Cyrillic text of four letters and eight bytes shows four
// marks. draw_text_input measures this string rather than the field's own text, which keeps caret
// and selection in step with the marks.
std::string shown_text(const texts::TextField& f) {
  if (!f.masked) return f.text;
  std::string out;
  for (size_t i = 0, n = utf8::char_count(f.text); i < n; ++i) out += "\u2022";
  return out;
}

// The target refers to the body's theme, lists and text layer instead of copying them, so it must
// not outlive them. Setting the overlay here is what sends popup_text to the overlay queue.
DrawTarget body_target(const kit::PanelBody& body) {
  return DrawTarget{*body.frame.ui_metrics, body.frame.pointer[0], body.frame.pointer[1], body.main, body.text,
                    static_cast<uint64_t>(body.frame.now_unix_ms), &body.overlay};
}

// Text that fits comes back unchanged, and a width of zero or less gives an empty string.
// Otherwise the result ends in an ellipsis, which is returned alone when not even one character
// fits beside it.
std::string fit_text_with_ellipsis(render::TextContext& text, std::string_view s, float size, float max_width) {
  if (max_width <= 0) return {};
  if (render::text_width_cached(text, s, size) <= max_width) return std::string(s);
  // Character boundaries, then the longest prefix whose width with "…" fits (widths grow
  // with the prefix, so the first misfit ends it as a one-by-one walk would).
  std::vector<size_t> ends;
  // ends[i] is the byte offset just past character i, so a cut never splits a UTF-8 sequence. A
  // failed decode steps on by one byte, which keeps the loop moving on malformed text.
  for (size_t pos = 0; pos < s.size();) {
    if (!utf8::decode(s, pos)) ++pos;
    ends.push_back(pos);
  }
  // The whole text is already known not to fit, so hi may start at the full count. With ten
  // characters of which five fit, the loop tries 5 (fits), then 7 and 6 (too wide), stops at lo =
  // 5 and cuts at ends[4].
  size_t lo = 0, hi = ends.size();  // prefixes of lo characters fit; hi is the first count known not to
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    const std::string p = std::string(s.substr(0, ends[mid - 1])) + "\u2026";
    if (render::text_width_cached(text, p, size) <= max_width) lo = mid;
    else hi = mid;
  }
  return std::string(s.substr(0, lo ? ends[lo - 1] : 0)) + "\u2026";
}

void draw_dialog_footer(const dialogs::common::DialogLayout& d, PackedRgba fill, PackedRgba line_color,
                        render::DrawList& list) {
  const Rect& f = d.footer;
  render::fill_rect_push(list, {f.x, f.y, std::max(f.w, 1.0f), std::max(f.h, 1.0f)}, fill);
  // Runs one pixel short of either side: a footer 400 wide gets a line of 398 from x + 1.
  if (f.w - 2 > 0) render::fill_rect_push(list, {f.x + 1, f.y, f.w - 2, 1}, line_color);
}

void draw_text_input(const texts::TextField& field, const Rect& r, std::string_view placeholder, const DrawTarget& t) {
  if (r.w <= 0 || r.h <= 0) return;
  // Five sixths of the theme's radius, at most 12: a radius of 12 gives 10, and 18 gives 12
  // instead of 15.
  const float radius = std::clamp(t.m.corner_radius * 5 / 6, 0.0f, 12.0f);
  const PackedRgba fill = mean(t.m.panel_background, t.m.control_fill);
  const PackedRgba ring = field.focused ? with_alpha(t.m.accent, 200) : t.m.border;
  render::rounded_rect_push_outer_border(t.list, r.x, r.y, r.w, r.h, radius, fill, ring);
  if (inside(r, t.px, t.py)) render::draw_hover_tint(t.list, r, radius, t.px, t.py);
  const float ty = r.y + (r.h - t.m.font_size_normal) / 2;
  const std::string shown = shown_text(field);
  // The selected text (the next key or paste replaces it).
  if (field.focused && field.selected && !shown.empty())
    render::fill_rect_push(t.list, {r.x + 5, r.y + 4, std::min(render::text_width_cached(t.text, shown, t.m.font_size_normal) + 2, r.w - 10), r.h - 8},
                           with_alpha(t.m.accent, 0x66));
  if (shown.empty()) text_clipped(t, placeholder, r.x + 6, ty, t.m.font_size_normal, t.m.text_muted, r);
  else text_clipped(t, shown, r.x + 6, ty, t.m.font_size_normal, t.m.text_primary, r);
  // The caret shows for 530 ms and hides for the next 530. It stands after the last character but
  // is held inside the right edge: with 120 pixels of text in a field 100 wide it is at x + 98,
  // not x + 127.
  if (field.focused && (t.now_ms / 530) % 2 == 0) {
    const float w = render::text_width_cached(t.text, shown, t.m.font_size_normal);
    render::fill_rect_push(t.list, {std::min(r.x + 6 + w + 1, r.x + r.w - 2), r.y + 4, 1, r.h - 8}, t.m.accent);
  }
}

void connection_form_render(const model::ConnectionForm& form, const dialogs::common::DialogLayout& d,
                            const DrawTarget& t) {
  using settings::ConnectionKind;
  const auto l = dialogs::common::connection_form_layout(d, form.kind);
  heading(t, l.general_heading, "Общие");
  heading(t, l.kind_heading, model::connection_form_heading(form));
  // A label with no height is skipped, so the list below can name the rows of every kind without
  // testing form.kind.
  auto label = [&](const Rect& r, std::string_view s) {
    if (r.h > 0) text_at(t, s, r.x, r.y + (r.h - t.m.font_size_small) / 2, t.m.font_size_small, t.m.text_secondary);
  };
  using model::kFormFieldLabels;
  label(l.name_label, kFormFieldLabels[model::kFieldName]);
  label(l.autoconnect_label, "Автоподключение");
  label(l.address_label, kFormFieldLabels[model::kFieldAddress]);
  label(l.key_label, kFormFieldLabels[model::kFieldKey]);
  label(l.secret_label, kFormFieldLabels[model::kFieldSecret]);
  label(l.dust_label, kFormFieldLabels[model::kFieldDust]);
  label(l.depth_label, kFormFieldLabels[model::kFieldDepth]);
  label(l.balance_label, kFormFieldLabels[model::kFieldBalance]);
  // The result is either an entry or one error code, so the form shows one problem at a time. err
  // points into built, which must stay alive and unchanged until the last use of err.
  auto built = model::connection_form_build_entry(form);
  const uint8_t* err = std::get_if<uint8_t>(&built);
  // Draws from a copy, so focus and mask can be set for this frame while the form stays as it was.
  // The error mark at y + 25 is the last pixel row of a field 26 high.
  auto input = [&](model::FormField f, const Rect& r, bool invalid, std::string_view placeholder) {
    if (r.h <= 0) return;
    texts::TextField shown = form.field(f);
    shown.focused = form.focused == f;
    // Keys are money: the key is masked like the secret.
    if (f == model::kFieldKey || f == model::kFieldSecret) shown.masked = true;
    draw_text_input(shown, r, placeholder, t);
    if (invalid && r.w > 0) render::fill_rect_push(t.list, {r.x, r.y + 25, r.w, 1}, t.m.disconnected);
  };
  // Either half of the key pair missing marks both inputs.
  const bool key_err = err && (*err == model::kErrMissingKey || *err == model::kErrMissingSecret);
  input(model::kFieldName, l.name_input, err && *err == model::kErrName, "QUIK");
  switch (form.kind) {
    case ConnectionKind::Quik: {
      input(model::kFieldAddress, l.address_input, err && model::is_address_error(*err), "127.0.0.1:9001");
      // The bridge protocol has no password: an address beyond this machine is said so.
      const std::string_view addr = utf8::trim(form.field(model::kFieldAddress).text);
      // Validity is tested first, so the loopback test sees only well-formed addresses and a
      // half-typed one raises no warning.
      if (l.address_note.h > 0 && texts::check_bridge_address(addr) == texts::AddressError::Valid &&
          !texts::bridge_address_is_loopback(addr))
        text_at(t, kNotLoopbackWarning, l.address_note.x, l.address_note.y + (l.address_note.h - t.m.font_size_small) / 2,
                t.m.font_size_small, t.m.warning);
      break;
    }
    case ConnectionKind::Binance: {
      input(model::kFieldKey, l.key_input, key_err, "ключ с сайта Binance (не обязателен)");
      input(model::kFieldSecret, l.secret_input, key_err, "секрет API");
      input(model::kFieldDust, l.dust_input, err && *err == model::kErrDust, "1");
      const std::string_view depth_text = utf8::trim(form.field(model::kFieldDepth).text);
      uint64_t depth = 0;
      {
        // Reads the typed depth to find the preset to light up; text that is not a number leaves
        // 0. The limit of ten characters keeps stoull within 64 bits, and a value beyond 32 bits
        // is dropped: "+500" gives 500, while "5000000000" parses and then becomes 0.
        std::string_view v = depth_text;
        if (!v.empty() && v.front() == '+') v.remove_prefix(1);
        bool digits = !v.empty() && v.size() <= 10;
        for (char c : v) digits = digits && c >= '0' && c <= '9';
        if (digits) depth = std::stoull(std::string(v));
        if (depth > 0xffffffffull) depth = 0;
      }
      // Button i stands for kDepthPresets[i], so the two arrays must keep the same length and
      // order.
      for (size_t i = 0; i < l.depth_buttons.size(); ++i) {
        const Rect& b = l.depth_buttons[i];
        if (b.w <= 0) continue;
        const uint32_t v = dialogs::common::kDepthPresets[i];
        const bool on = v == depth;
        render::fill_rect_push(t.list, b, on ? t.m.ask_bar : inside(b, t.px, t.py) ? t.m.border : mean(t.m.background, t.m.panel_background));
        render::rect_outline_push_rgba8(b, t.m.border, t.list);
        const std::string s = std::to_string(v);
        const float w = render::text_width_cached(t.text, s, t.m.font_size_small);
        text_at(t, s, b.x + (b.w - w) / 2, b.y + (b.h - t.m.font_size_small) / 2, t.m.font_size_small,
                on ? kWhite : t.m.text_primary);
      }
      if (l.check_button.h > 0) chip(t, l.check_button, "Проверить ключи", model::connection_form_can_check_keys(form));
      break;
    }
    case ConnectionKind::Demo:
      input(model::kFieldBalance, l.balance_input, err && *err == model::kErrBalance, "100000");
      chip(t, l.reset_button, "Сброс", true);
      break;
  }
  // The caption is empty because the label was already drawn with the others above.
  kit::draw_labelled_toggle({"", form.autoconnect}, l.autoconnect_box.x, l.autoconnect_box.y, t.m, t.px, t.py, t.list,
                            t.text);
  const float y1 = l.status_line.y + (18 - t.m.font_size_small) / 2;
  // One line serves several messages by priority: a form error hides the rest, then comes a key
  // check result, then the lost-keys warning, then the hint for the kind. Text in either key field
  // ends the lost-keys warning.
  if (err) {
    text_at(t, adapters::connection_error_text(*err), l.status_line.x, y1, t.m.font_size_small, t.m.disconnected);
  } else if (!form.key_check_status && form.keys_lost && form.kind == ConnectionKind::Binance &&
             utf8::trim(form.field(model::kFieldKey).text).empty() &&
             utf8::trim(form.field(model::kFieldSecret).text).empty()) {
    text_at(t, kKeysLostText, l.status_line.x, y1, t.m.font_size_small, t.m.warning);
  } else if (!form.key_check_status) {
    const char* hint = form.kind == ConnectionKind::Quik      ? "адрес моста loader.lua из QUIK"
                       : form.kind == ConnectionKind::Binance ? "данные публичные; ключи нужны только торговле"
                                                              : "бумажная торговля: заявки не уходят брокеру";
    text_at(t, hint, l.status_line.x, y1, t.m.font_size_small, t.m.text_muted);
  } else {
    text_at(t, *form.key_check_status, l.status_line.x, y1, t.m.font_size_small, t.m.warning);
  }
  // This message has a line of its own, so it can stand together with an error above.
  if (form.status)
    text_at(t, *form.status, l.status_line_2.x, l.status_line_2.y + (18 - t.m.font_size_small) / 2, t.m.font_size_small,
            t.m.warning);
}

}  // namespace korvid::ui::dialogs::common
