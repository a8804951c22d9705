/*
 * Keeps one logger per target, all writing through a single shared distributing sink. Because
 * loggers hold that sink and not its outputs, swapping standard error for a file or adding a
 * capture sink also reaches loggers already handed out. One mutex guards the shared state, and the
 * sink and the environment's levels are set up on first need, before a logger is created.
 */
#include "korvid/util/log.h"
#include "korvid/util/log_file.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include <spdlog/cfg/env.h>
#include <spdlog/details/registry.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace korvid::log {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sink;  // stderr plus an optional capture sink
  std::shared_ptr<spdlog::sinks::sink> stderr_sink;
  std::shared_ptr<spdlog::sinks::sink> capture;
  // Entries are never removed, so the references returned by get stay valid while this state
  // lives.
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  bool env_loaded = false;
};

State& state() {
  static State s;
  return s;
}

spdlog::color_mode color_mode_from_env() {
  const char* style = std::getenv("KORVID_LOG_STYLE");
  std::string_view v = style ? style : "auto";
  if (v == "always") return spdlog::color_mode::always;
  if (v == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

// Like load_env_locked, this expects the caller to hold the state's mutex, which is not recursive.
void ensure_sink_locked(State& s) {
  if (s.sink) return;
  auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(color_mode_from_env());
  s.stderr_sink = err;
  s.sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  s.sink->add_sink(err);
  // The registry hands its formatter to every logger it initialises, so it is set there.
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v", spdlog::pattern_time_type::utc);
}

void load_env_locked(State& s) {
  if (s.env_loaded) return;
  s.env_loaded = true;
  // Levels for loggers created later are kept by the registry and applied on creation.
  spdlog::cfg::load_env_levels();
}

}  // namespace

void init() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  ensure_sink_locked(s);
  load_env_locked(s);
}

spdlog::logger& get(std::string_view target) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.loggers.find(std::string(target));
  if (it != s.loggers.end()) return *it->second;
  ensure_sink_locked(s);
  load_env_locked(s);
  auto logger = std::make_shared<spdlog::logger>(std::string(target), s.sink);
  // This also registers the logger by name with spdlog, which refuses duplicates, so it runs only
  // for a target missing from the map.
  spdlog::initialize_logger(logger);  // applies the SPDLOG_LEVEL entry of this target
  logger->flush_on(spdlog::level::trace);
  auto& ref = *logger;
  s.loggers.emplace(std::string(target), std::move(logger));
  return ref;
}

bool log_to_file(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // The file sink would create missing directories itself, so the parent is checked first. A bare
  // file name has no parent and goes to the current directory.
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return false;
  std::shared_ptr<spdlog::sinks::sink> file;
  try {
    // The file is opened before any shared state changes, so a failure leaves the present output
    // in place.
    file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  ensure_sink_locked(s);
  // A sink added later does not receive the formatter existing loggers were given, so the file
  // gets its own, without the colour marks.
  file->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%eZ %-5l %n: %v",
                                                                  spdlog::pattern_time_type::utc));
  s.sink->remove_sink(s.stderr_sink);
  // The file takes over the standard error slot, so a second call replaces the first file. A
  // capture sink is left attached.
  s.stderr_sink = file;
  s.sink->add_sink(file);
  return true;
}

void set_capture_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  ensure_sink_locked(s);
  // The previous capture sink is detached first, so at most one is attached at a time.
  if (s.capture) s.sink->remove_sink(s.capture);
  s.capture = std::move(sink);
  if (s.capture) s.sink->add_sink(s.capture);
}

}  // namespace korvid::log
