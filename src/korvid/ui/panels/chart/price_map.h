// The price-to-row transform with the range's scale taken once, for the many prices of one
// frame; chart_price_to_y is this for a single price.
#pragma once

#include "korvid/ui/panels/chart/layout.h"

namespace korvid::ui::panels::chart {

class PriceToY {
 public:
  explicit PriceToY(const ChartLayout& l);
  float operator()(double price) const;

 private:
  const ChartLayout* l_;
  double hi_ = 0, span_ = 0;
  bool ok_ = false;
};

}  // namespace korvid::ui::panels::chart
