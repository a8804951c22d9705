// Every benchmark program's main: as the library's own, except that a benchmark reporting an
// error (it could not measure) fails the program with its name and message, instead of leaving
// an "ERROR OCCURRED" line among the figures and exiting 0.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Hands everything to the reporter --benchmark_format asks for and notes the failed runs.
class FailNoting : public benchmark::BenchmarkReporter {
 public:
  explicit FailNoting(std::unique_ptr<benchmark::BenchmarkReporter> inner) : inner_(std::move(inner)) {}
  bool ReportContext(const Context& c) override { return inner_->ReportContext(c); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) failed.push_back(r.benchmark_name() + ": " + r.error_message);
    inner_->ReportRuns(runs);
  }
  void Finalize() override { inner_->Finalize(); }
  std::vector<std::string> failed;

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
};

std::unique_ptr<benchmark::BenchmarkReporter> display_reporter(int argc, char** argv) {
  std::string_view format = "console";
  bool tabular = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    constexpr std::string_view key = "--benchmark_format=";
    if (a.substr(0, key.size()) == key) format = a.substr(key.size());
    if (a == "--benchmark_counters_tabular" || a == "--benchmark_counters_tabular=true") tabular = true;
  }
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  if (format == "csv") {
    // Deprecated by the library, still one of its formats.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  }
  // Colours only on a terminal, as the library's own console does.
  int opts = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None;
  if (tabular) opts |= benchmark::ConsoleReporter::OO_Tabular;
  return std::make_unique<benchmark::ConsoleReporter>(static_cast<benchmark::ConsoleReporter::OutputOptions>(opts));
}

}  // namespace

int main(int argc, char** argv) {
  auto inner = display_reporter(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FailNoting reporter(std::move(inner));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& f : reporter.failed) std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
  return reporter.failed.empty() ? 0 : 1;
}
