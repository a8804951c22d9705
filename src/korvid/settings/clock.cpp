/*
 * Ties each clock setting to its file key and builds the exchange list a new ClockSettings starts
 * with. The field table is made once, on first use, and shared by reference after that.
 */
#include "korvid/settings/clock.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

std::vector<Exchange> clock_exchanges_default() {
  std::vector<Exchange> out;
  // The order here becomes the display order, and the cast does no lookup, so each number must be
  // a code Exchange defines.
  for (uint8_t code : {0, 1, 4, 8, 16, 17, 20}) out.push_back(static_cast<Exchange>(code));
  return out;
}

// The pointer only selects the overload and is never read, so a null one will do.
const RecordDesc<ClockSettings>& record_desc(const ClockSettings*) {
  using R = ClockSettings;
  static const RecordDesc<R> d("ClockSettings", {
                                                    field("mode", &R::mode),
                                                    field("look", &R::look),
                                                    field("size", &R::size),
                                                    field("pad", &R::pad),
                                                    field("exchanges", &R::exchanges),
                                                    field("use_24h", &R::use_24h),
                                                    field("show_seconds", &R::show_seconds),
                                                    field("show_date", &R::show_date),
                                                    field("zone_minutes", &R::zone_minutes),
                                                });
  return d;
}

}  // namespace korvid::settings
