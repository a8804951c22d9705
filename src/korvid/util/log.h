// Logging: one named spdlog logger per log target ("Korvid", "korvid::trace", ...), all
// writing to standard error through one sink and flushed per line, because the process ends
// without joining its threads. Levels come from SPDLOG_LEVEL (default "info"), colour from
// KORVID_LOG_STYLE ("always", "never", "auto").
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "korvid/util/fmt_extern.h"

namespace korvid::log {

// Reads the environment and sets up the shared sink. Safe to call more than once; loggers
// asked for before it are set up on first use with the same defaults.
void init();

// The logger of a target, created on first use.
spdlog::logger& get(std::string_view target);

// For tests: every line from now on also goes to this sink (nullptr removes it).
void set_capture_sink(std::shared_ptr<spdlog::sinks::sink> sink);

}  // namespace korvid::log
