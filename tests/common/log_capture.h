// Collects log lines while alive: "level target: message" per line, for tests that check the
// program's own log texts.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "korvid/util/log.h"

namespace korvid::testing {

// Active from construction to destruction, so create it before the code whose lines are wanted.
// The destructor passes null rather than an earlier sink, so captures are not meant to be nested.
class LogCapture {
 public:
  struct Line {
    spdlog::level::level_enum level;
    std::string target;
    std::string text;
  };

  LogCapture() : sink_(std::make_shared<Sink>()) { log::set_capture_sink(sink_); }
  ~LogCapture() { log::set_capture_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy made under the lock, so callers can loop over it while other threads go on
  // logging.
  std::vector<Line> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  // Texts only, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.text);
    return out;
  }
  // Compares the whole text, not a part of it.
  bool contains(const std::string& text) const {
    auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool contains_level(spdlog::level::level_enum level, const std::string& text) const {
    for (auto& l : lines()) {
      if (l.level == level && l.text == text) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // Separate from the mutex of base_sink, which derived classes can reach but LogCapture cannot.
    mutable std::mutex lines_mutex;
    std::vector<Line> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The message holds views that are valid just during this call, so name and payload are
      // copied into strings by length.
      lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

// Sets an environment variable for the life of the object (unset when `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change below, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty optional means the variable was unset before, which differs from set to "".
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1); else ::unsetenv(name_.c_str());
  }
  // A copy would restore the old value a second time, possibly in the middle of another guard's
  // life.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace korvid::testing
