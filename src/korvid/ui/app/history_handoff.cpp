#include "korvid/ui/app/history_handoff.h"

namespace korvid::ui::app {

void FootprintPartialSink::operator()(std::span<const core::FootprintBar> bars) const {
  FootprintPartial p;
  p.key = key_;
  p.bars.assign(bars.begin(), bars.end());  // values and cell lists, copied whole
  HistoryResult r;
  r.payload = std::move(p);
  (void)sender_.try_send(std::move(r));
}

}  // namespace korvid::ui::app
