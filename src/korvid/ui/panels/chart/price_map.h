// The price-to-row transform with the range's scale taken once, for the many prices of one
// frame; chart_price_to_y is this for a single price.
#pragma once

#include <limits>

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
  // The last price asked: a row's top is the next row's bottom.
  mutable double last_price_ = std::numeric_limits<double>::quiet_NaN();
  mutable float last_y_ = 0;
};

}  // namespace korvid::ui::panels::chart
