// The bridge's thread on a private bus of its own (dbus-daemon) with a registry that embeds
// every application: what the UI is told once the bridge is on the bus.
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/a11y/node.h"
#include "support/scoped_env.h"

namespace korvid::ui::a11y {
namespace {

// A session dbus-daemon on a socket of its own; its address once it printed it.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", fd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[512];
    ssize_t n = 0;
    while (pid_ > 0 && address_.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0)
      address_.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (auto nl = address_.find('\n'); nl != std::string::npos) address_.resize(nl);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// org.a11y.atspi.Registry answering Embed with a desktop of its own, on a thread of its own.
class Registry {
 public:
  explicit Registry(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    if (conn_ && dbus_bus_register(conn_, &err) &&
        dbus_bus_request_name(conn_, "org.a11y.atspi.Registry", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
      thread_ = std::thread([this] { serve(); });
    dbus_error_free(&err);
  }
  ~Registry() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  bool serving() const { return thread_.joinable(); }

 private:
  void serve() {
    while (!stop_ && dbus_connection_read_write(conn_, 50)) {
      while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
        if (dbus_message_is_method_call(m, "org.a11y.atspi.Socket", "Embed")) {
          DBusMessage* r = dbus_message_new_method_return(m);
          DBusMessageIter it, ref;
          dbus_message_iter_init_append(r, &it);
          dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &ref);
          const char* name = dbus_bus_get_unique_name(conn_);
          const char* path = "/org/a11y/atspi/accessible/root";
          dbus_message_iter_append_basic(&ref, DBUS_TYPE_STRING, &name);
          dbus_message_iter_append_basic(&ref, DBUS_TYPE_OBJECT_PATH, &path);
          dbus_message_iter_close_container(&it, &ref);
          dbus_connection_send(conn_, r, nullptr);
          dbus_message_unref(r);
        }
        dbus_message_unref(m);
      }
    }
  }
  DBusConnection* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Frames build trees only while someone reads them, so a screen nothing redraws would never
// hand the bus a tree: the bridge wakes the UI once it is on the bus, a reader already counted.
TEST(AtspiBridge, OnTheBusItWakesTheUiWithTheTreesWanted) {
  korvid::testing::ScopedEnv no_dump("KORVID_A11Y_DUMP", nullptr);
  a11y_set_reader(A11yReader::Bus, false);
  ASSERT_FALSE(a11y_trees_wanted());
  dbus_threads_init_default();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon printed no address";
  Registry registry(bus.address());
  ASSERT_TRUE(registry.serving()) << "the registry's name on the private bus";
  korvid::testing::ScopedEnv at("AT_SPI_BUS_ADDRESS", bus.address().c_str());
  // Held by the wake too: a thread the stop stopped waiting for may still call it.
  struct Woken {
    std::mutex m;
    std::condition_variable cv;
    int wakes = 0;
    bool wanted = false;
  };
  auto w = std::make_shared<Woken>();
  atspi_start([w] {
    std::lock_guard lock(w->m);
    ++w->wakes;
    w->wanted = a11y_trees_wanted();
    w->cv.notify_all();
  });
  bool woke = false;
  {
    std::unique_lock lock(w->m);
    woke = w->cv.wait_for(lock, std::chrono::seconds(3), [&] { return w->wakes > 0; });
  }
  atspi_stop();
  std::lock_guard lock(w->m);
  EXPECT_TRUE(woke) << "no wake once on the bus";
  EXPECT_EQ(w->wakes, 1);
  EXPECT_TRUE(w->wanted) << "woken before the trees were wanted: the frames it wakes build none";
  EXPECT_FALSE(a11y_trees_wanted()) << "off the bus, no reader is left counted";
}

}  // namespace
}  // namespace korvid::ui::a11y
