// Wake to screen: from a data wake's send stamp to the end of the first redraw of each window
// that started after the UI took the wake. With ZELK_PERF_LOG on, each period of at least one
// second that had samples gives one "perf: wake_to_present" line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/util/clock.h"

namespace korvid::ui::app {

struct WakeToPresent {
  std::vector<double> samples_ms;
  std::optional<Instant> period_start;
  bool keep_all = false;  // benchmarks read every sample afterwards
  std::vector<double> all_ms;
};

// Nearest-rank percentile (0 < p <= 100) of unsorted samples; 0 for none.
double percentile_ms(std::vector<double> samples, double p);
// Adds one sample taken at `now`; returns the line when it closed a period.
std::optional<std::string> wake_to_present_add(WakeToPresent& w, Instant now, Nanos sample);

// ---- CPU of the program's threads --------------------------------------------------------
// With ZELK_PERF_LOG on, each period of at least one second gives one "perf: cpu" line: the
// share of one core that the program's own threads, the UI thread among them, and the GL
// driver's threads (a software rasteriser's workers) used, with the frames presented.

// One thread's name and CPU time (user + system, in clock ticks) from its stat line; none for
// a line that is not one.
struct TaskTicks {
  std::string name;
  uint64_t ticks = 0;
};
std::optional<TaskTicks> task_stat_parse(std::string_view line);
// Threads of a GL driver, not the program's own: llvmpipe's and softpipe's workers.
bool driver_thread_name(std::string_view name);

struct ThreadCpu {
  uint64_t own = 0, ui = 0, driver = 0;  // clock ticks
  uint32_t own_threads = 0, driver_threads = 0;
};
// Sums the threads of `task_dir` (a /proc/<pid>/task); `ui_tid` names the UI thread.
ThreadCpu thread_cpu_read(const std::filesystem::path& task_dir, long ui_tid);

struct CpuPeriod {
  std::optional<Instant> start;
  ThreadCpu at_start;
  uint64_t frames_at_start = 0;
};
// Closes a period of at least one second at `now`: the line for it, and the next period
// starts; the first call only starts one. `ticks_per_second` is the kernel's clock rate.
std::optional<std::string> cpu_period_step(CpuPeriod& p, Instant now, const ThreadCpu& cpu, uint64_t frames,
                                           double ticks_per_second);

}  // namespace korvid::ui::app
