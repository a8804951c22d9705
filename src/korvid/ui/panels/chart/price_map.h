// The price-to-row transform with the range's scale taken once, for the many prices of one
// frame; chart_price_to_y is this for a single price.
#pragma once

#include <cmath>
#include <limits>

#include "korvid/ui/panels/chart/layout.h"

namespace korvid::ui::panels::chart {

// Inline: the frame asks it for every price of every bar, cell and indicator value.
class PriceToY {
 public:
  explicit PriceToY(const ChartLayout& l) : l_(&l) {
    hi_ = chart_scaled_price(l, l.hi);
    span_ = hi_ - chart_scaled_price(l, l.lo);
    ok_ = std::isfinite(span_) && span_ > 0;
  }
  float operator()(double price) const {
    if (price == last_price_) return last_y_;
    const ChartLayout& l = *l_;
    const double t = chart_scaled_price(l, price);
    float y = l.plot.y + 0.5f * l.plot.h;
    if (ok_ && std::isfinite(t)) {
      double f = (hi_ - t) / span_;
      if (l.invert) f = 1 - f;
      y = l.plot.y + static_cast<float>(f * l.plot.h);
    }
    last_price_ = price;
    last_y_ = y;
    return y;
  }

 private:
  const ChartLayout* l_;
  double hi_ = 0, span_ = 0;
  bool ok_ = false;
  // The last price asked: a row's top is the next row's bottom.
  mutable double last_price_ = std::numeric_limits<double>::quiet_NaN();
  mutable float last_y_ = 0;
};

}  // namespace korvid::ui::panels::chart
