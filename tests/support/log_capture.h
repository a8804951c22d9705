// Captures every log line (its message text and logger name) for the life of the object.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "korvid/util/log.h"

namespace korvid::testing {

// Collects log records in a spdlog sink that the constructor hands to the log module and the
// destructor takes off again by passing null, so one capture inside another does not bring the
// outer one back. Loggers may write from other threads while a test reads, so the queries search a
// copy taken under the sink's lock rather than the live list.
class LogCapture {
 public:
  struct Line {
    std::string target;  // the logger name
    spdlog::level::level_enum level;
    std::string text;
  };

  LogCapture() : sink_(std::make_shared<Sink>()) { log::set_capture_sink(sink_); }
  ~LogCapture() { log::set_capture_sink(nullptr); }

  std::vector<Line> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.text);
    return out;
  }
  // A line holding this text.
  bool contains(const std::string& needle) const {
    for (auto& l : lines()) {
      if (l.text.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  // A line of exactly this text at this level.
  bool contains_level(spdlog::level::level_enum level, const std::string& text) const {
    for (auto& l : lines()) {
      if (l.level == level && l.text == text) return true;
    }
    return false;
  }
  size_t count(const std::string& needle) const {
    size_t n = 0;
    // Counts lines, not occurrences: a line with the text in it twice adds 1.
    for (auto& l : lines()) n += l.text.find(needle) != std::string::npos;
    return n;
  }
  void clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mutex;
    std::vector<Line> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The name and payload in a log_msg are views that hold only during this call, hence the
      // copies into owned strings.
      lines.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                       std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace korvid::testing
