/*
 * Moves a colour between the picker's HSV state and the text of its focused field. Focusing
 * renders the current colour into the edit text; committing parses that text back and releases the
 * focus. A red, green or blue edit goes through RGB bytes, so HSV is rebuilt from rounded
 * channels, while alpha is stored directly.
 */
#include "korvid/ui/kit/color_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::kit {
namespace {

// Far below one byte step (1/255, about 0.0039), so only channels that are truly equal count as
// grey.
constexpr float kEps = 1.1920929e-7f;

std::uint8_t channel_byte(float v) {
  // Written as a negated comparison so that NaN also gives 0.
  if (!(v > 0)) return 0;
  if (v > 1) return 255;
  return saturating_round<std::uint8_t>(v * 255.0f);
}

// An optional "+", then digits, at most 255.
std::optional<std::uint8_t> parse_byte(std::string_view s) {
  // std::from_chars takes no leading plus, so one is removed first; a second one fails the digit
  // check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::array<std::uint8_t, 3> hsv_to_rgb_bytes(float hue, float saturation, float value) {
  const float c = saturation * value;
  const float h = hue / 60.0f;
  // The 60-degree sector. Hue 210 gives h = 3.5, k = 3 and x = c / 2, so green gets half the
  // chroma and blue all of it. Negative sectors fall into 0, those above 5 into the last case.
  const int k = saturating_trunc<int>(h);
  const float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
  const float m = value - c;
  float r = 0, g = 0, b = 0;
  switch (std::max(k, 0)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {channel_byte(r + m), channel_byte(g + m), channel_byte(b + m)};
}

void rgb_bytes_to_hsv(std::uint8_t rb, std::uint8_t gb, std::uint8_t bb, float& hue, float& sat, float& val) {
  const float r = rb / 255.0f, g = gb / 255.0f, b = bb / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  float h = 0;
  if (d > kEps) {
    // std::fmod keeps the sign, so reds leaning to blue come out negative until the wrap below:
    // (255, 0, 128) gives about -30, then 330.
    if (mx == r) h = 60 * std::fmod((g - b) / d, 6.0f);
    else if (mx == g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  if (std::isfinite(h)) {
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360;
  } else {
    h = 0;
  }
  float s = mx > kEps ? d / mx : 0.0f;
  s = std::isfinite(s) ? std::clamp(s, 0.0f, 1.0f) : 0.0f;
  hue = h;
  sat = s;
  val = std::isinf(mx) ? 0.0f : std::min(mx, 1.0f);
}

void color_field_focus(ColorPickerFields& p, std::uint8_t field) {
  p.focused = field;
  p.edit_selected = false;
  const auto rgb = hsv_to_rgb_bytes(p.hue, p.saturation, p.value);
  if (field == 0) p.edit = fmt::format("{:02X}{:02X}{:02X}", rgb[0], rgb[1], rgb[2]);
  else if (field >= 1 && field <= 3) p.edit = std::to_string(rgb[field - 1]);
  else if (field == 4) p.edit = std::to_string(p.alpha);
  else p.edit.clear();
}

bool color_field_commit(ColorPickerFields& p) {
  if (p.focused == 255) return false;
  const std::uint8_t field = p.focused;
  // Focus and edit text are given up before parsing, so text that does not read still ends the
  // edit; only the colour stays as it was.
  p.focused = 255;
  const std::string text(utf8::is_valid(p.edit) ? utf8::trim(p.edit) : std::string_view(p.edit));
  p.edit.clear();
  if (field == 0) {
    auto c = render::parse_hex_color(text);
    if (!c) return false;
    rgb_bytes_to_hsv(render::rgba_red(*c), render::rgba_green(*c), render::rgba_blue(*c), p.hue, p.saturation, p.value);
    p.alpha = render::rgba_alpha(*c);
    return true;
  }
  auto v = parse_byte(text);
  // Field 0 has returned above and fields past 4 stop here, which keeps the index field - 1 within
  // 0..2.
  if (!v || field > 4) return false;
  if (field == 4) {
    p.alpha = *v;
    return true;
  }
  auto rgb = hsv_to_rgb_bytes(p.hue, p.saturation, p.value);
  rgb[field - 1] = *v;
  rgb_bytes_to_hsv(rgb[0], rgb[1], rgb[2], p.hue, p.saturation, p.value);
  return true;
}

void recent_colors_push(std::vector<render::PackedRgba>& recent, render::PackedRgba color) {
  // Erasing first makes a repeated colour move to the front instead of taking a second slot.
  std::erase(recent, color);
  recent.insert(recent.begin(), color);
  if (recent.size() > 8) recent.resize(8);
}

}  // namespace korvid::ui::kit
