// The test programs' main: GoogleTest's, with a deadline on each test. A test still running when
// its deadline passes (a coroutine that never yields, a pump nothing ends) is named on stderr and
// the program ends failed, instead of hanging until an outer time-out that names nothing.
// KORVID_TEST_DEADLINE_SECS sets the bound in seconds (0: none). The default is generous: the
// sanitizer builds on a loaded two-core machine run several times slower than a plain build.
// The program's exit after its last test (static destructors, the display server, the GL driver)
// has a bound of its own (KORVID_TEST_EXIT_SECS, 60 s by default): past it, the threads still
// there are named with where they wait.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr long kDefaultDeadlineSecs = 300;
constexpr const char* kDeadlineEnv = "KORVID_TEST_DEADLINE_SECS";

constexpr long kExitBoundSecs = 60;
constexpr const char* kExitBoundEnv = "KORVID_TEST_EXIT_SECS";

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each thread of the process: its name, the kernel's wait channel and its system call.
void name_threads() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::fprintf(stderr, "  thread %s «%s» waits in %s (syscall %s)\n", e->d_name, first_line(task + "/comm").c_str(),
                 first_line(task + "/wchan").c_str(), first_line(task + "/syscall").c_str());
  }
  closedir(dir);
}

long secs_from(const char* name, long otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return otherwise;
  char* end = nullptr;
  const long secs = std::strtol(v, &end, 10);
  if (*end != '\0' || secs < 0) {
    std::fprintf(stderr, "%s=%s is not a number of seconds; using %ld\n", name, v, otherwise);
    return otherwise;
  }
  return secs;
}

// A watcher thread armed by each test's start and disarmed by its end. It only ever sleeps on
// the condition, so a test that holds the CPU cannot keep it from waking.
class TestDeadline : public ::testing::EmptyTestEventListener {
 public:
  // Never destroyed: its watcher runs until the process ends, past the static destructors.
  explicit TestDeadline(std::chrono::seconds bound) : bound_(bound) { std::thread([this] { watch(); }).detach(); }

  void OnTestStart(const ::testing::TestInfo& t) override {
    {
      std::lock_guard lock(mutex_);
      name_ = std::string(t.test_suite_name()) + "." + t.name();
      due_ = std::chrono::steady_clock::now() + bound_;
    }
    wake_.notify_one();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    due_.reset();
  }

  // From the last test's end to the process's end.
  void watch_exit(std::chrono::seconds bound) {
    {
      std::lock_guard lock(mutex_);
      name_ = "the program's exit after its last test";
      exiting_ = true;
      bound_ = bound;
      due_ = std::chrono::steady_clock::now() + bound;
    }
    wake_.notify_one();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!due_) {
        wake_.wait(lock);
      } else if (std::chrono::steady_clock::now() < *due_) {
        wake_.wait_until(lock, *due_);
      } else {
        // The test's own thread is stuck: nothing but ending the program stops it.
        const std::string set_by = std::string(" (") + (exiting_ ? kExitBoundEnv : kDeadlineEnv) + ")";
        std::fprintf(stderr, "[  FAILED  ] %s: still running after its deadline of %lld s%s\n", name_.c_str(),
                     static_cast<long long>(bound_.count()), set_by.c_str());
        name_threads();
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  std::mutex mutex_;
  std::chrono::seconds bound_;                                // guarded by mutex_
  bool exiting_ = false;                                      // guarded by mutex_
  std::condition_variable wake_;
  std::string name_;                                          // guarded by mutex_
  std::optional<std::chrono::steady_clock::time_point> due_;  // guarded by mutex_; none between tests
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  TestDeadline* deadline = nullptr;
  // Listing the tests (ctest's discovery) runs none of them: no thread for that.
  if (const long secs = secs_from(kDeadlineEnv, kDefaultDeadlineSecs); secs > 0 && !GTEST_FLAG_GET(list_tests)) {
    deadline = new TestDeadline(std::chrono::seconds(secs));
    listeners.Append(deadline);
  }
  const int result = RUN_ALL_TESTS();
  if (deadline != nullptr) {
    listeners.Release(deadline);
    deadline->watch_exit(std::chrono::seconds(std::max(1L, secs_from(kExitBoundEnv, kExitBoundSecs))));
  }
  return result;
}
