/*
 * Formats a layout's rectangles as one line of text and logs it, limited by a key. The draw's call
 * checks the environment variable, takes the current second as key and passes both on; the text is
 * built only once the key and the log level have let it through. The last key is shared by the
 * whole process, so two panels drawn within one second yield one line.
 */
#include "korvid/ui/panels/trading/trace.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "korvid/util/log.h"

namespace korvid::ui::panels::trading {

namespace {

// Starts at a value no clock second reaches, so the first draw is not taken for a repeat, even
// with key 0.
std::atomic<uint64_t> g_last_key{UINT64_MAX};

// Halves go away from zero.
void entry(std::string& out, std::string_view name, const Rect& r) {
  if (!out.empty()) out += ' ';
  out += name;
  out += '=';
  const float v[4] = {r.x, r.y, r.w, r.h};
  for (size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    // Going through an integer drops the decimals and turns a rounded -0.0 into 0. An entry reads
    // like "lock=312,60,84,24".
    out += std::to_string(static_cast<long long>(std::round(v[i])));
  }
}

}  // namespace

std::string layout_trace_text(const TradingPanelLayout& l) {
  const auto& o = l.order_buttons;  // rows: market, opposite quote (take), own quote (passive), typed price
  const std::pair<std::string_view, const Rect&> named[] = {
      {"volume_field", l.volume_field}, {"volume_minus", l.volume_minus}, {"volume_plus", l.volume_plus},
      {"price_field", l.price_field},   {"price_minus", l.price_minus},   {"price_plus", l.price_plus},
      {"reduce_only", l.reduce_only_button}, {"lock", l.lock_button},
      {"market_buy", o[0][0]},  {"market_sell", o[0][1]}, {"take_buy", o[1][0]},  {"take_sell", o[1][1]},
      {"passive_buy", o[2][0]}, {"passive_sell", o[2][1]}, {"limit_buy", o[3][0]}, {"limit_sell", o[3][1]},
      {"cancel_buys", l.cancel_buys}, {"cancel_sells", l.cancel_sells}, {"cancel_all", l.cancel_all},
      {"close_position", l.close_position}, {"reverse", l.reverse_position},
      {"cancel_selected", l.cancel_selected}, {"amend_selected", l.modify_selected},
      {"one_click", l.confirm_mode_button}};
  std::string out;
  for (const auto& [name, r] : named) entry(out, name, r);
  for (size_t i = 0; i < l.order_rows.size(); ++i) entry(out, "order_row" + std::to_string(i), l.order_rows[i]);
  return out;
}

bool layout_trace_emit(const TradingPanelLayout& layout, uint64_t key) {
  // The key is stored before the level is checked, so a call with information logging off still
  // uses it up. Only the previous key is compared: 5, 6, 5 passes three times.
  if (g_last_key.exchange(key) == key) return false;
  auto& lg = log::get("korvid::ui::render::layout_trace");
  if (!lg.should_log(spdlog::level::info)) return false;
  lg.info("layout trace: {}", layout_trace_text(layout));
  return true;
}

bool layout_trace_on_draw(const TradingPanelLayout& layout) {
  if (std::getenv("ZELK_LAYOUT_TRACE") == nullptr) return false;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives key 0 instead of a negative count wrapped to a huge one.
  return layout_trace_emit(layout, s.count() > 0 ? static_cast<uint64_t>(s.count()) : 0);
}

}  // namespace korvid::ui::panels::trading
