#include "korvid/ui/kit/layout.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/pieces.h"

namespace korvid::ui::kit {
namespace {
bool pos_finite(float v) { return std::isfinite(v) && v > 0; }
}  // namespace

std::vector<std::pair<float, float>> flex_row_layout(const FlexRow& row, float available, float font_size) {
  const size_t n = row.items.size();
  std::vector<std::pair<float, float>> out;
  if (n == 0) return out;
  const float f = pos_finite(font_size) ? font_size : 13.0f;
  const float g = pos_finite(row.gap) ? row.gap : 0.0f;
  const float G = static_cast<float>(n - 1) * g;
  float P = 0, T = 0, S = 0;
  bool has_text = false;
  for (const auto& it : row.items) {
    if (it.tag == FlexItem::Tag::Fixed && pos_finite(it.value)) P += it.value;
    if (it.tag == FlexItem::Tag::Share && pos_finite(it.value)) S += it.value;
    if (it.tag == FlexItem::Tag::Chars) {
      T += chars_em_width(it.chars) * f;
      has_text = true;
    }
  }
  const float W = pos_finite(available) ? available : P + T + G;
  const float F = std::max(W - P - T - G, 0.0f);
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& it = row.items[i];
    switch (it.tag) {
      case FlexItem::Tag::Fixed:
        w[i] = pos_finite(it.value) ? it.value : 0.0f;
        break;
      case FlexItem::Tag::Share:
        w[i] = S > 0 && pos_finite(it.value) ? it.value * F / S : 0.0f;
        break;
      case FlexItem::Tag::Chars:
        w[i] = chars_em_width(it.chars) * f;
        break;
    }
  }
  if (!(S > 0) && has_text && T > 0) {
    const float A = std::max(W - G - P, 0.0f);
    if (A > T)
      for (size_t i = 0; i < n; ++i)
        if (row.items[i].tag == FlexItem::Tag::Chars) w[i] *= A / T;
  }
  float sum = 0;
  for (float x : w) sum += x;
  const float R = W - (G + sum);
  if ((S > 0 || has_text) && R > 0 && R <= 0.5f) w[n - 1] += R;
  float off = 0;
  for (size_t i = 0; i < n; ++i) {
    out.emplace_back(off, w[i]);
    off += w[i] + g;
  }
  return out;
}

}  // namespace korvid::ui::kit
