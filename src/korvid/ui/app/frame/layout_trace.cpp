/*
 * Renders a trading panel's rectangles as one text line and logs it. The emit call filters by key,
 * then by log level, and only then builds the text, so a repeated key costs one atomic exchange.
 * The last key is process-wide state shared by all callers.
 */
#include "korvid/ui/app/frame/layout_trace.h"

#include <atomic>
#include <cmath>

#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

// Names pair with `named` by position, so both orders must change together; one name short would
// leave a null pointer to build a string from.
constexpr const char* kNames[24] = {
    "volume_field", "volume_minus", "volume_plus",  "price_field",    "price_minus",     "price_plus",
    "reduce_only",  "lock",         "market_buy",   "market_sell",    "take_buy",        "take_sell",
    "passive_buy",  "passive_sell", "limit_buy",    "limit_sell",     "cancel_buys",     "cancel_sells",
    "cancel_all",   "close_position", "reverse",    "cancel_selected", "amend_selected", "one_click"};

std::atomic<uint64_t> g_last_key{UINT64_MAX};

// Halves go away from zero.
void entry(std::string& out, const std::string& name, const TraceRect& r) {
  if (!out.empty()) out += ' ';
  out += name;
  out += '=';
  for (size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<long long>(std::round(r[i])));
  }
}

}  // namespace

std::string layout_trace_text(const TradingPanelLayout& layout) {
  std::string out;
  for (size_t i = 0; i < layout.named.size(); ++i) entry(out, kNames[i], layout.named[i]);
  for (size_t i = 0; i < layout.order_rows.size(); ++i) entry(out, "order_row" + std::to_string(i), layout.order_rows[i]);
  return out;
}

bool layout_trace_emit(const TradingPanelLayout& layout, uint64_t key) {
  // The key is stored even when logging is off, so switching logging on takes effect with the next
  // new key.
  if (g_last_key.exchange(key) == key) return false;
  auto& lg = log::get("korvid::ui::render::layout_trace");
  if (!lg.should_log(spdlog::level::info)) return false;
  lg.info("layout trace: {}", layout_trace_text(layout));
  return true;
}

}  // namespace korvid::ui::app
