// The footprint bars of one instrument over one window: from the print store where it covers
// the window, its gaps fetched from the archive and REST pages and stored for next time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/history_load/window_state.h"
#include "korvid/core/print_codec.h"

namespace korvid::history_load {

enum class SourceKind : uint8_t { Session = 0, Venue = 1, Archive = 2, VenueAndArchive = 3 };
// "сессия", "биржа", "архив", "биржа + архив"
std::string_view source_kind_text(SourceKind k);

struct FootprintOutcome {
  std::optional<uint64_t> earliest;
  uint64_t elapsed_ms = 0;
  std::vector<core::FootprintBar> bars;
  uint64_t prints = 0;
  uint64_t rest_pages = 0;
  uint64_t archive_files = 0;
  uint64_t failed_parts = 0;
  bool live_day_cut = false;
  bool stopped = false;
  SourceKind source = SourceKind::Venue;
};

// Never fails as a whole: what fails inside is logged and counted in failed_parts.
FootprintOutcome footprint_window_task(const WindowInputs& in);

}  // namespace korvid::history_load
