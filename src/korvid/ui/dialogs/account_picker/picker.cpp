/*
 * Builds the account rows from the stored connections and works out, without drawing, what a point
 * hits and how keys, clicks and the wheel change the selection and the first visible row. Rows
 * hold copies of names and details, so a settings change shows only once they are built again. The
 * moves take the number of visible rows from the caller, count 0 as 1 and end with first_visible
 * no further than the last full page.
 */
#include "korvid/ui/dialogs/account_picker/picker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dialogs::account_picker {

namespace {

// Right and bottom edges are outside, so a point on the border of two adjoining rectangles belongs
// to one of them.
bool inside(const render::Rect& r, float px, float py) {
  return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

// The first that applies wins: the demo balance, the account's code with its venues, the Binance
// balance, the bare currency.
std::string row_detail(const settings::ConnectionSettings& c, const settings::Account& a,
                       std::optional<double> (*binance_balance)(uint64_t)) {
  if (c.kind == settings::ConnectionKind::Demo) {
    // The demo balance belongs to the connection, so its currency is the first account's,
    // whichever account the row is for.
    const std::string currency = c.accounts.empty() ? std::string() : c.accounts.front().currency;
    return texts::format_money_usd(c.demo_balance, currency);
  }
  const std::string_view code = utf8::trim(a.code);
  if (!code.empty()) {
    if (a.venues.empty()) return std::string(code);
    return fmt::format("{} · {}", code, join(a.venues, "/"));
  }
  if (c.kind == settings::ConnectionKind::Binance && binance_balance) {
    // No balance held for this connection falls through to the currency below.
    if (auto b = binance_balance(c.id)) return texts::format_money_cents(*b, a.currency);
  }
  return a.currency;
}

// first limited to [0, max(n - a, 0)] after keeping `b` in [first, first + a).
void keep_in_view(uint64_t& first, uint64_t b, uint64_t a, uint64_t n) {
  if (b < first) first = b;
  // Puts `b` on the last visible row: b 7 with a 5 gives first 3, rows 3 to 7. `a` must be at
  // least 1, or a visible `b` would be pushed out of view.
  if (b >= first + a) first = b + 1 - a;
  // The test n > a keeps the unsigned difference from wrapping when the whole list fits.
  first = std::min(first, n > a ? n - a : 0);
}

}  // namespace

std::vector<AccountPickerRow> account_picker_rows(const settings::ConnectionsSettings& c,
                                                  std::optional<double> (*binance_balance)(uint64_t)) {
  std::vector<AccountPickerRow> out;
  for (const auto& conn : c.items) {
    for (const auto& a : conn.accounts) {
      out.push_back({conn.name, a.name, row_detail(conn, a, binance_balance), conn.id, a.id});
    }
  }
  return out;
}

std::optional<settings::AccountRef> account_picker_current(const settings::ConnectionsSettings& c,
                                                          const std::optional<settings::AccountRef>& panel_account) {
  if (panel_account && settings::find_account(c, *panel_account)) return panel_account;
  return settings::default_account_ref(c);
}

std::optional<uint64_t> account_picker_row_of(const std::vector<AccountPickerRow>& rows,
                                              const std::optional<settings::AccountRef>& ref) {
  if (!ref) return std::nullopt;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].connection_id == ref->connection && rows[i].account_id == ref->account) return i;
  return std::nullopt;
}

std::string account_picker_selection_text(const std::optional<settings::AccountRef>& ref) {
  return ref ? fmt::format("#{}:{}", ref->connection, ref->account) : std::string("—");
}

uint64_t account_picker_visible_rows(float h) {
  // A height of 400 leaves 400 - 36 - 42 = 322 px, so 13 rows; a very low panel gives 0 and not a
  // negative count.
  const float rest = std::max(std::max(h - 36.0f, 1.0f) - 42.0f, 0.0f);
  return static_cast<uint64_t>(std::floor(rest / 24.0f));
}

AccountPickerHit account_picker_hit(const dialogs::common::DialogLayout& d, float px, float py,
                                    const AccountPickerState& s) {
  using C = AccountPickerHitCode;
  // The panel is tested first, then the buttons, then the list, so a button wins over a row under
  // the same point.
  if (!inside(d.panel, px, py)) return {C::Outside, 0};
  if (inside(d.confirm, px, py)) return {C::ConfirmButton, 0};
  if (inside(dialogs::common::dialog_secondary_button(d), px, py)) return {C::CancelButton, 0};
  const float y0 = d.body.y + 34, bottom = d.body.y + d.body.h - 8;
  const float r = std::max(bottom - y0, 0.0f);
  const float left = d.body.x + 8, width = std::max(d.body.w - 16, 1.0f);
  if (py >= y0 && px >= left && px < left + width && py < y0 + r) {
    // Counted from the first visible row: with y0 100, py 150 gives k 2, and first_visible 3 makes
    // it row 5.
    const auto k = static_cast<uint64_t>(std::floor((py - y0) / 24.0f));
    const auto whole = static_cast<uint64_t>(std::floor(r / 24.0f));
    // A strip too low for a whole row hits nothing: with r 130 there are 5 rows, and a point 125
    // px down has k 5.
    if (k < whole && k + s.first_visible < s.rows.size()) return {C::ListRow, k + s.first_visible};
  }
  return {C::Nothing, 0};
}

void account_picker_key_move(AccountPickerState& s, AccountPickerKey key, uint64_t visible) {
  const uint64_t n = s.rows.size(), a = std::max<uint64_t>(visible, 1);
  switch (key) {
    case AccountPickerKey::Down:
    case AccountPickerKey::Up: {
      if (n == 0) {
        s.selection.reset();
        s.first_visible = 0;
        return;
      }
      // Signed, so that Up from row 0 gives -1 and is clamped back to 0. With no selection the
      // move starts from row 0.
      const int64_t cur = static_cast<int64_t>(s.selection.value_or(0));
      const int64_t next = std::clamp<int64_t>(cur + (key == AccountPickerKey::Down ? 1 : -1), 0,
                                               static_cast<int64_t>(n) - 1);
      s.selection = static_cast<uint64_t>(next);
      keep_in_view(s.first_visible, *s.selection, a, n);
      return;
    }
    case AccountPickerKey::End:
      if (n == 0) return;
      s.selection = n - 1;
      // A last row already in view leaves the list where it is; otherwise the last full page is
      // shown.
      if (!(n - 1 >= s.first_visible && n - 1 < s.first_visible + a)) s.first_visible = n > a ? n - a : 0;
      s.first_visible = std::min(s.first_visible, n > a ? n - a : 0);
      return;
    case AccountPickerKey::Home:
      if (n == 0) return;
      s.selection = 0;
      s.first_visible = 0;
      return;
  }
}

// `row` is stored unchecked; account_picker_hit yields only indices inside the list.
void account_picker_click_select(AccountPickerState& s, uint64_t row, uint64_t visible) {
  s.selection = row;
  keep_in_view(s.first_visible, row, std::max<uint64_t>(visible, 1), s.rows.size());
}

void account_picker_wheel(AccountPickerState& s, float steps, uint64_t visible) {
  const uint64_t n = s.rows.size(), a = std::max<uint64_t>(visible, 1);
  // trunc with saturation; NaN moves nothing.
  double t = std::isnan(steps) ? 0.0 : std::trunc(static_cast<double>(steps));
  const double lim = 9.0e18;
  t = std::clamp(t, -lim, lim);
  // Positive steps lower the first row. Fractions are dropped in each call and not carried over:
  // 1.7 moves one row, 0.9 none.
  const double moved = static_cast<double>(s.first_visible) - t;
  const double top = static_cast<double>(n > 0 ? n - 1 : 0);
  // Clamped before the cast, as converting a negative or too large double to an unsigned integer
  // is undefined.
  uint64_t first = static_cast<uint64_t>(std::clamp(moved, 0.0, top));
  // The wheel can't scroll the selection out of view: with selection 2, 5 visible rows and first
  // row 0, three steps down give 3, which is pulled back to 2.
  if (s.selection) {
    const uint64_t b = *s.selection;
    if (b < first) first = b;
    if (b >= first + a) first = b + 1 - a;
  }
  s.first_visible = std::min(first, n > a ? n - a : 0);
}

void account_picker_reveal(AccountPickerState& s, uint64_t visible) {
  const uint64_t n = s.rows.size(), v = std::max<uint64_t>(visible, 1);
  // The list may now be shorter than the old first row: 20 with 8 rows becomes 7. With 5 visible
  // and no selection, the last line then brings it to 3.
  s.first_visible = std::min(s.first_visible, n > 0 ? n - 1 : 0);
  if (s.selection) {
    const uint64_t b = *s.selection;
    if (b < s.first_visible) s.first_visible = b;
    else if (b >= s.first_visible + v) s.first_visible = b + 1 - v;
  }
  s.first_visible = std::min(s.first_visible, n > v ? n - v : 0);
}

}  // namespace korvid::ui::dialogs::account_picker
