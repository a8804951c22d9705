// Replacing what the print store holds in a stretch no cover vouches for: the prints of such
// a stretch are taken out of their day files before fresh ones go in, so nothing is stored
// twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "korvid/core/print_day.h"
#include "korvid/util/result.h"

namespace korvid::history_load {

// Takes every stored print of [span.start, span.end) out of the instrument's day files
// (each day under its lock); days without such prints are not touched.
Status print_store_clear_span(const std::filesystem::path& dir, std::string_view source, std::string_view symbol,
                              uint64_t price_step, core::TimeSpan span);

}  // namespace korvid::history_load
