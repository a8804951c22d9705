// The first-run wizard: where market data comes from (Демо, QUIK, Binance), what that source
// means, an offer of a short tour, then the done flag. The tour shows up to four places of
// the main window over a dimmed backdrop. One layout serves the drawing and the clicks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::first_run {

using render::Rect;

enum class Source : uint8_t { Demo = 0, Quik = 1, Binance = 2 };
inline constexpr uint8_t kClosed = 255;
std::string_view source_name(uint8_t source);  // "Demo", "Quik", "Binance"

struct WizardState {
  uint64_t panel = 0;
  uint8_t page = 0;          // 0..2
  uint8_t source = kClosed;  // the card selected; kClosed: the wizard is closed
  bool open() const { return source != kClosed; }
};

struct WizardPage {
  std::string title;
  std::string subtitle;            // page 0 only
  std::vector<std::string> lines;  // pages 1 and 2
  std::string forward;
};
// `bridge_failure`: why the QUIK connection's listener is not open (its port taken, say); empty
// while it is open or not started.
WizardPage wizard_page(uint8_t page, uint8_t source, const std::vector<settings::ConnectionSettings>& items,
                       std::string_view bridge_failure = {});

struct CardText {
  std::string_view label, description;
};
extern const std::array<CardText, 3> kCards;

struct WizardLayout {
  uint8_t page = 0;
  WizardPage texts;
  Rect title, subtitle;
  std::array<Rect, 3> cards{};  // page 0
  std::vector<Rect> rows;       // pages 1 and 2
  std::optional<Rect> connections;  // page 1
  Rect skip;
  std::optional<Rect> back;  // pages 1 and 2
  Rect forward;
};
// None when the content is smaller than 520 x 360.
std::optional<WizardLayout> wizard_layout(const Rect& content, uint8_t page, uint8_t source,
                                          const std::vector<settings::ConnectionSettings>& items,
                                          std::string_view bridge_failure = {});
// The first QUIK connection, whose address the QUIK page shows; none without one.
const settings::ConnectionSettings* wizard_quik_connection(const std::vector<settings::ConnectionSettings>& items);

inline constexpr uint8_t kHitBack = 3, kHitForward = 4, kHitSkip = 5, kHitConnections = 6, kHitNone = 7;
uint8_t wizard_hit(const WizardLayout& l, float x, float y);

// Makes sure of a demo connection and points the section at the source: the chosen one
// connects by itself, the others do not. Returns the index of the connection chosen (none
// for Demo).
std::optional<size_t> connections_select_source(settings::ConnectionsSettings& c, uint8_t source);

// ---- the tour ----

// The callout over one target: the dimmed backdrop around it, the card with its title, two
// lines and buttons. None when the window is too small or the target lies outside it.
struct TourCallout {
  std::vector<Rect> body_lines;
  Rect highlight;
  Rect dim_above, dim_below, dim_left, dim_right;
  Rect card, title, title_again, forward, back;
};
std::optional<TourCallout> tour_callout_layout(const Rect& window, const Rect& target);

struct TourStep {
  uint8_t kind = 0;  // 0 DOM, 1 tape, 2 the "Window" button (named as the toolbar draws it), 3 the status bar
  Rect target;
  std::array<std::string_view, 3> texts;  // title, two lines
};
// The places of one window: its first visible DOM and tape panels, and for the main window
// its "Window" button (n: that button's place among the title-bar buttons) and status bar.
std::vector<TourStep> tour_steps(std::optional<Rect> dom, std::optional<Rect> tape, bool main_window, float w, float h,
                                 size_t window_button);

struct TourShown {
  TourCallout overlay;
  TourStep step;
  size_t index = 0, count = 0;
};
std::optional<TourShown> tour_shown(const std::vector<TourStep>& steps, uint64_t step, float w, float h);
// The card's buttons as drawn: "Далее" ("Готово" at the last stop), then "Пропустить".
inline std::string_view tour_forward_label(const TourShown& t) { return t.index + 1 < t.count ? "Далее" : "Готово"; }
inline constexpr std::string_view kTourSkipLabel = "Пропустить";

void wizard_render(const WizardLayout& l, uint8_t source, const render::UiMetrics& m, float px, float py,
                   render::DrawList& list, render::TextContext& text);
void draw_tour_overlay(const TourShown& t, const render::UiMetrics& m, float px, float py, render::DrawList& overlay,
                       render::TextContext& text);

}  // namespace korvid::ui::dialogs::first_run
