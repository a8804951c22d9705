/*
 * Turns raw timing and CPU counters into log lines. Wake samples accumulate until one closes a
 * period, while thread ticks are running totals from which the CPU step subtracts those at the
 * period's start. Nothing here logs or reads the clock: the caller passes `now`, keeps the state
 * structs between calls and gets the finished line back.
 */
#include "korvid/ui/app/frame/perf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace korvid::ui::app {

double percentile_ms(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Ten samples at p99 give ceil(9.9) = 10, index 9, the largest; four at p50 give rank 2, index
  // 1.
  double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
  size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

std::optional<std::string> wake_to_present_add(WakeToPresent& w, Instant now, Nanos sample) {
  if (!w.period_start) w.period_start = now;
  // A negative span counts as 0. The push comes before the period check, so the closing sample
  // belongs to this line and `max_element` has at least one value.
  w.samples_ms.push_back(static_cast<double>(std::max(sample, Nanos{0}).count()) / 1e6);
  if (w.keep_all) w.all_ms.push_back(w.samples_ms.back());
  // Periods close on a sample, not on a timer, so a quiet spell stretches the period beyond a
  // second.
  if (now - *w.period_start < std::chrono::seconds(1)) return std::nullopt;
  double max = *std::max_element(w.samples_ms.begin(), w.samples_ms.end());
  std::string line =
      fmt::format("perf: wake_to_present n={} p50_ms={:.2f} p99_ms={:.2f} max_ms={:.2f}", w.samples_ms.size(),
                  percentile_ms(w.samples_ms, 50), percentile_ms(w.samples_ms, 99), max);
  w.samples_ms.clear();
  w.period_start = now;
  return line;
}

std::optional<TaskTicks> task_stat_parse(std::string_view line) {
  // "tid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the
  // last ')'; utime and stime are the 14th and 15th fields of the line.
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  TaskTicks t;
  t.name = std::string(line.substr(open + 1, close - open - 1));
  std::string_view rest = line.substr(close + 1);
  uint64_t fields[13] = {};  // state is field 3: count from it
  size_t n = 0, pos = 0;
  while (n < 13 && pos < rest.size()) {
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    size_t end = rest.find(' ', pos);
    if (end == std::string_view::npos) end = rest.size();
    // Index 0 is field 3, so indexes 11 and 12 are the two wanted; the others are stepped over
    // unparsed, as the state is a letter, not a number.
    if (n >= 11) {  // fields 14 and 15
      std::string_view f = rest.substr(pos, end - pos);
      auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), fields[n]);
      if (ec != std::errc() || p != f.data() + f.size()) return std::nullopt;
    }
    ++n;
    pos = end;
  }
  if (n < 13) return std::nullopt;
  t.ticks = fields[11] + fields[12];
  return t;
}

bool driver_thread_name(std::string_view name) {
  return name.starts_with("llvmpipe") || name.starts_with("softpipe");
}

ThreadCpu thread_cpu_read(const std::filesystem::path& task_dir, long ui_tid) {
  ThreadCpu c;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(task_dir, ec)) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;  // the thread ended meanwhile
    auto t = task_stat_parse(line);
    if (!t) continue;
    if (driver_thread_name(t->name)) {
      c.driver += t->ticks;
      ++c.driver_threads;
      continue;
    }
    c.own += t->ticks;
    ++c.own_threads;
    // UI ticks are counted in `own` as well, so the two shares must not be added.
    if (e.path().filename() == std::to_string(ui_tid)) c.ui += t->ticks;
  }
  return c;
}

std::optional<std::string> cpu_period_step(CpuPeriod& p, Instant now, const ThreadCpu& cpu, uint64_t frames,
                                           double ticks_per_second) {
  auto restart = [&] {
    p.start = now;
    p.at_start = cpu;
    p.frames_at_start = frames;
  };
  // A clock reading before the start restarts the period without a line.
  if (!p.start || now < *p.start) {
    restart();
    return std::nullopt;
  }
  const double seconds = static_cast<double>((now - *p.start).count()) / 1e9;
  if (seconds < 1.0) return std::nullopt;
  auto pct = [&](uint64_t a, uint64_t b) {
    // 50 ticks at 100 per second over 2 s give 25%. A total can fall when a thread ends and its
    // ticks leave the sum; that gives 0 instead of an unsigned wrap.
    return b >= a && ticks_per_second > 0 ? 100.0 * static_cast<double>(b - a) / ticks_per_second / seconds : 0.0;
  };
  const uint64_t drawn = frames >= p.frames_at_start ? frames - p.frames_at_start : 0;
  std::string line = fmt::format(
      "perf: cpu period_s={:.2f} own_pct={:.1f} ui_pct={:.1f} driver_pct={:.1f} own_threads={} driver_threads={} "
      "frames={} fps={:.1f}",
      seconds, pct(p.at_start.own, cpu.own), pct(p.at_start.ui, cpu.ui), pct(p.at_start.driver, cpu.driver),
      cpu.own_threads, cpu.driver_threads, drawn, static_cast<double>(drawn) / seconds);
  restart();
  return line;
}

}  // namespace korvid::ui::app
