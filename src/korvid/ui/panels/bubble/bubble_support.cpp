#include "korvid/ui/panels/bubble/bubble_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "korvid/settings/order_profile.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::kit {

using settings::VolumeChoice;
using settings::VolumeChoiceUnit;

namespace {
std::string_view trimmed(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : s; }
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}
}  // namespace

std::optional<VolumeChoice> parse_volume_choice(std::string_view text) {
  const std::string_view s = trimmed(text);
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view unit = s.substr(0, colon);
  std::string_view num = trimmed(s.substr(colon + 1));
  if (!num.empty() && num.front() == '+') num.remove_prefix(1);
  if (num.empty() || !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
  VolumeChoice c;
  if (ascii_iequal(unit, "lots")) c.unit = VolumeChoiceUnit::Lots;
  else if (ascii_iequal(unit, "notional")) c.unit = VolumeChoiceUnit::Notional;
  else return std::nullopt;
  c.slot = static_cast<std::uint8_t>(std::min<std::uint64_t>(v, 4));
  return c;
}

void set_bubble_volume_unit(settings::BubbleDomSettings& s, VolumeChoiceUnit unit) {
  s.volume_display = unit == VolumeChoiceUnit::Notional ? settings::VolumeUnit::Usd : settings::VolumeUnit::Lots;
  for (auto& [sym, c] : s.volume_choices) {
    c.unit = unit;
    c.slot = std::min<std::uint8_t>(c.slot, 4);
  }
}

std::uint64_t step_footprint_bucket(const settings::BubbleDomSettings& s, int step) {
  static constexpr std::uint64_t kSteps[3] = {60, 300, 900};
  const std::uint64_t cur = std::clamp<std::uint64_t>(s.footprint_sec == 0 ? 1 : s.footprint_sec, 1, 3600);
  auto d = [&](std::uint64_t k) { return k > cur ? k - cur : cur - k; };
  int pos = 0;
  if (d(900) < d(60) && d(900) < d(300)) pos = 2;
  else if (d(300) < d(60)) pos = 1;
  return kSteps[std::clamp(pos + step, 0, 2)];
}

bool apply_order_profile(settings::BubbleDomSettings& s, std::string_view name) {
  return settings::bubble_dom_profile_apply(s, name);
}

std::vector<double> values_in_range(std::vector<double> values, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || a == b) return {};
  const double lo = std::min(a, b), hi = std::max(a, b);
  std::erase_if(values, [&](double v) { return !(v > lo && v <= hi); });
  std::sort(values.begin(), values.end());
  return values;
}

std::size_t merge_small_prints(std::vector<PrintMarker>& m, std::uint64_t full_scale, bool sqrt_scale) {
  if (m.size() < 2 || full_scale == 0) return m.size();
  auto ratio = [&](const PrintMarker& p) {
    const double r = std::min(static_cast<double>(p.qty) / static_cast<double>(full_scale), 1.0);
    return sqrt_scale ? std::sqrt(r) : r;
  };
  auto at_ms = [](const PrintMarker& p) { return p.time * 1000 + p.ms; };
  std::size_t out = 1;  // the first marker always stays
  for (std::size_t i = 1; i < m.size(); ++i) {
    const PrintMarker n = m[i];
    const bool stays = n.keep || n.qty == 0 || ratio(n) >= 0.5;
    PrintMarker& last = m[out - 1];
    const bool accepts = !last.keep && (last.merged < 2 ? ratio(last) < 0.5 : last.merged < 5);
    const std::int64_t gap = at_ms(n) - at_ms(last);
    if (!stays && accepts && gap >= 0 && gap <= 1000) {
      last.qty = sat_add(last.qty, n.qty);
      last.count = sat_add(last.count, n.count);
      last.peak = std::max(last.peak, n.peak);
      last.time = n.time;
      last.ms = n.ms;
      last.price = n.price;
      last.side = n.side;
      // A marker is at least one print, so a count of 0 still moves toward the cap.
      last.merged = sat_add<std::uint8_t>(std::max<std::uint8_t>(last.merged, 1), std::max<std::uint8_t>(n.merged, 1));
      continue;
    }
    m[out++] = n;
  }
  m.resize(out);
  return out;
}

settings::DomSettings bubble_side_ladder_settings(const settings::DomSettings& dom, std::uint64_t rows,
                                                  bool price_first, bool qty_right, bool shorten_zeros) {
  using settings::ColumnConfig;
  using settings::DomColumnKind;
  using settings::TextAlign;
  settings::DomSettings out = dom;
  ColumnConfig price;
  price.kind = DomColumnKind::Price;
  price.width = 80;
  price.text_inset = 0;
  price.text_align = TextAlign::Right;
  price.shorten_price_zeros = shorten_zeros;
  ColumnConfig qty;
  qty.kind = DomColumnKind::BookQty;
  qty.width = 60;
  qty.text_inset = 10;
  qty.show_bar = true;
  qty.text_align = qty_right ? TextAlign::Right : TextAlign::Left;
  out.columns = price_first ? std::vector<ColumnConfig>{price, qty} : std::vector<ColumnConfig>{qty, price};
  out.max_levels = std::clamp<std::uint64_t>(rows, 1, 200);
  out.show_column_lines = false;
  out.show_mid_line = false;
  out.show_clear_bar = false;
  return out;
}

}  // namespace korvid::ui::kit
