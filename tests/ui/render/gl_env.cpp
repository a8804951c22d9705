#include "gl_env.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <SDL2/SDL.h>

#include "support/korvid_child.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVID_HAS_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVID_HAS_LSAN 1
#endif
#ifdef KORVID_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace korvid::ui::render::testing {

namespace {

// Xvfb's path from $PATH, found before forking (the child may only make simple calls).
std::string find_xvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts Xvfb with -displayfd and waits up to 10 s for the display number.
std::optional<std::string> start_xvfb(pid_t& started, std::string* why) {
  std::string exe = find_xvfb();
  if (exe.empty()) {
    *why = "no DISPLAY and no Xvfb (install the xvfb package)";
    return std::nullopt;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "pipe failed";
    return std::nullopt;
  }
  char fd_text[16];
  snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
  // -noreset: without it the server resets when its last client leaves and refuses the next
  // connection meanwhile ("x11 not available" for a benchmark that opens its window again).
  const char* argv[] = {"Xvfb",  "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                        "-noreset", nullptr};
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *why = "fork failed";
    return std::nullopt;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execv(exe.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[1]);
  started = pid;
  std::string num;
  pollfd p{fds[0], POLLIN, 0};
  while (true) {
    int r = poll(&p, 1, 10000);
    if (r <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    num.append(buf, static_cast<std::size_t>(n));
    if (num.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!num.empty() && (num.back() == '\n' || num.back() == ' ')) num.pop_back();
  if (num.empty()) {
    *why = "Xvfb did not start (is the xvfb package installed?)";
    return std::nullopt;
  }
  return ":" + num;
}

}  // namespace

// A server that has not ended 5 s after SIGTERM is killed: the test's exit never waits on it.
PrivateXvfb::~PrivateXvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  (void)korvid::testing::wait_exit(pid_, std::chrono::seconds(5));
}

std::optional<std::string> PrivateXvfb::start(std::string* why) { return start_xvfb(pid_, why); }

bool process_display(std::string* why) {
  static PrivateXvfb xvfb;
  if (std::getenv("DISPLAY")) return true;
  auto display = xvfb.start(why);
  if (!display) return false;
  setenv("DISPLAY", display->c_str(), 1);
  return true;
}

namespace {

struct Env {
  PrivateXvfb xvfb;
  std::optional<GpuContext> gpu;
  std::string why;
  Env() {
#ifdef KORVID_HAS_LSAN
    // The software GL driver allocates from its own JIT code, which no suppression can name;
    // what this thread allocates from here on is not leak-checked.
    __lsan_disable();
#endif
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      auto display = xvfb.start(&why);
      if (!display) return;
      setenv("DISPLAY", display->c_str(), 1);
    }
    auto r = gpu_try_init(RendererBackend::Gl);
    if (!r) {
      why = "no OpenGL 3.3 context: " + r.error().message;
      return;
    }
    gpu = std::move(r).value();
  }
  ~Env() {
    gpu.reset();
    SDL_Quit();
  }
};

}  // namespace

const GpuContext* test_gpu(std::string* why) {
  static Env env;
  if (!env.gpu) {
    if (why) *why = env.why;
    return nullptr;
  }
  return &*env.gpu;
}

}  // namespace korvid::ui::render::testing
