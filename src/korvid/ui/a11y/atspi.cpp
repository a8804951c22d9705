// The bridge's thread: the state the UI thread hands over, the connection's turns, and the
// registration with the registry. The objects are in atspi_objects, their answers in
// atspi_answer, the signals in atspi_events, the bus's bounded waits in atspi_bus.
#include "korvid/ui/a11y/atspi.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "korvid/ui/a11y/atspi_wire.h"
#include "korvid/util/log.h"

namespace korvid::ui::a11y {

namespace {

spdlog::logger& logger() { return log::get("korvid::ui::a11y"); }

// What a turn of the thread may spend writing out what it sent, and what the exit waits for it.
constexpr auto kFlushWait = std::chrono::milliseconds(200);
constexpr auto kStopWait = std::chrono::milliseconds(1500);

// ---- the state the UI thread hands over ----

struct Handed {
  AtspiFrame frame;
  std::shared_ptr<const TreeUpdate> tree;
  std::weak_ptr<A11yBridge> presses;
};

struct Shared {
  std::mutex mutex;                   // guards latest, dirty, closed, ended
  std::map<uint64_t, Handed> latest;  // what each window handed last
  std::vector<uint64_t> dirty;        // handed since the thread last looked, in that order
  std::vector<uint64_t> closed;
  std::atomic<bool> accepting{false};  // the thread runs and has not given up on the bus
  std::atomic<bool> stop{false};
  bool ended = false;  // the thread is done with everything here but the mutex
  std::condition_variable ended_cv;
  // One key at a time: the UI thread waits for its answer. Guarded by `mutex`.
  std::optional<AtspiKey> key;
  uint64_t key_asked = 0, key_answered = 0;
  bool key_consumed = false;
  std::condition_variable key_cv;
  std::atomic<bool> on_bus{false};
  std::atomic<bool> key_wait_told{false};
  std::atomic<bool> registry_silent{false};  // the last key offered went unanswered
  int wake_fd = -1;
  std::thread thread;
  std::function<void()> wake_ui;
};
// Never freed: a frame published while the program ends still finds it, and so does a thread
// the exit stopped waiting for.
Shared& shared() {
  static auto* s = new Shared;
  return *s;
}

void poke(Shared& s) {
  const uint64_t one = 1;
  if (s.wake_fd >= 0 && write(s.wake_fd, &one, sizeof one) < 0) {
    // Full or closed: the thread looks at the hand-off on its next turn anyway.
  }
}

void take_handed(Shared& s, AtspiBus& b) {
  std::vector<std::pair<uint64_t, Handed>> got;
  std::vector<uint64_t> closed;
  {
    std::lock_guard lock(s.mutex);
    for (uint64_t id : s.dirty)
      if (auto it = s.latest.find(id); it != s.latest.end()) got.emplace_back(id, it->second);
    s.dirty.clear();
    closed.swap(s.closed);
  }
  for (uint64_t id : closed) atspi_window_went(b, id);
  for (auto& [id, h] : got) {
    AtspiWindow now;
    now.os = id;
    now.frame = std::move(h.frame);
    now.tree = std::move(h.tree);
    now.presses = std::move(h.presses);
    const uint64_t os = id;  // a structured binding is not captured by every compiler we build with
    auto w = std::find_if(b.windows.begin(), b.windows.end(), [os](const AtspiWindow& x) { return x.os == os; });
    if (w != b.windows.end()) {
      atspi_window_changed(b, *w, std::move(now));
    } else {
      atspi_window_came(b, std::move(now));
    }
  }
  if (!got.empty() || !closed.empty()) atspi_flush(b.conn, kFlushWait);
}

// Connects and embeds the application in the registry's desktop; false with `why` set.
bool connect_bus(AtspiBus& b, const std::string& address, std::string& why) {
  b.conn = atspi_open_bus(b.line, address, why);
  if (!b.conn) return false;
  b.name = dbus_bus_get_unique_name(b.conn);
  // Served before the Embed: the registry asks back while it embeds.
  if (!atspi_serve_objects(b)) {
    why = "cannot serve the objects";
    return false;
  }
  DBusMessage* m =
      dbus_message_new_method_call("org.a11y.atspi.Registry", kAtspiRootPath, "org.a11y.atspi.Socket", "Embed");
  if (m) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    atspi_add_ref(&it, b.name, kAtspiRootPath);
  }
  DBusMessage* r = atspi_call(b.line, b.conn, m, kAtspiCallWait, why);
  if (!r) {
    why = "the registry did not embed the application: " + why;
    return false;
  }
  DBusMessageIter it, ref;
  if (dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
    dbus_message_iter_recurse(&it, &ref);
    const char* name = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&ref) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&ref, &name);
    if (dbus_message_iter_next(&ref) && dbus_message_iter_get_arg_type(&ref) == DBUS_TYPE_OBJECT_PATH)
      dbus_message_iter_get_basic(&ref, &path);
    if (name && path) {
      b.desktop_name = name;
      b.desktop_path = path;
    }
  }
  dbus_message_unref(r);
  return true;
}

// Asks the registry's device event controller whether a listener consumes the key.
bool notify_listeners(AtspiBus& b, const AtspiKey& key, std::string& why) {
  DBusMessage* m = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
                                                "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
  if (m) {
    DBusMessageIter it, ev;
    dbus_message_iter_init_append(m, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &ev);
    atspi_add_u32(&ev, key.pressed ? 0 : 1);  // key pressed, key released
    atspi_add_i32(&ev, key.keysym);
    // The registry reads the keycode and the modifiers as 16-bit, whatever its introspection says.
    const auto keycode = static_cast<dbus_int16_t>(key.keycode), modifiers = static_cast<dbus_int16_t>(key.modifiers);
    dbus_message_iter_append_basic(&ev, DBUS_TYPE_INT16, &keycode);
    dbus_message_iter_append_basic(&ev, DBUS_TYPE_INT16, &modifiers);
    atspi_add_i32(&ev, key.time);
    atspi_add_string(&ev, key.text);
    atspi_add_bool(&ev, key.is_text);
    dbus_message_iter_close_container(&it, &ev);
  }
  DBusMessage* r = atspi_call(b.line, b.conn, m, std::chrono::milliseconds(kAtspiKeyWaitMs), why);
  dbus_bool_t consumed = FALSE;
  if (r) {
    if (!dbus_message_get_args(r, nullptr, DBUS_TYPE_BOOLEAN, &consumed, DBUS_TYPE_INVALID)) consumed = FALSE;
    dbus_message_unref(r);
  }
  return consumed == TRUE;
}

void answer_key(Shared& s, AtspiBus& b) {
  std::optional<AtspiKey> key;
  uint64_t asked = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.key) return;
    key = std::move(s.key);
    s.key.reset();
    asked = s.key_asked;
  }
  std::string why;
  const bool consumed = notify_listeners(b, *key, why);
  s.registry_silent = !why.empty();
  if (!why.empty() && !s.key_wait_told.exchange(true))
    logger().info("accessibility: the registry did not answer for a key ({}); keys go on to the windows", why);
  std::lock_guard lock(s.mutex);
  s.key_answered = asked;
  s.key_consumed = consumed;
  s.key_cv.notify_all();
}

void serve(Shared& s, AtspiBus& b) {
  while (!s.stop) {
    answer_key(s, b);
    take_handed(s, b);
    atspi_wait_readable(b.line, b.conn, 500);
    if (!dbus_connection_read_write(b.conn, 0)) {
      logger().info("accessibility: the accessibility bus closed; screen readers no longer see the windows");
      return;
    }
    atspi_pump(b.conn);
  }
}

void run(Shared& s) {
  pthread_setname_np(pthread_self(), "atspi");  // its CPU share told apart from the UI thread's
  AtspiBus b;
  b.line = {&s.stop, s.wake_fd};
  b.wake_ui = s.wake_ui;
  std::string where, why;
  const std::string address = atspi_find_address(b.line, where, why);
  if (!address.empty() && connect_bus(b, address, why)) {
    a11y_set_reader(A11yReader::Bus, true);
    // Frames build trees only while someone reads them: an idle screen gets its trees now.
    if (s.wake_ui) s.wake_ui();
    logger().info("accessibility: on the accessibility bus (from {}) as «Korvid»", where);
    s.on_bus = true;
    serve(s, b);
    s.on_bus = false;
    a11y_set_reader(A11yReader::Bus, false);
  } else if (!s.stop) {
    if (!address.empty()) why = "the accessibility bus (from " + where + "): " + why;
    logger().info("accessibility: {}; screen readers do not see the windows", why);
  }
  s.accepting = false;
  if (b.conn) atspi_close_bus(b.conn);
  std::lock_guard lock(s.mutex);
  s.latest.clear();
  s.dirty.clear();
  s.closed.clear();
  s.key.reset();
  s.key_answered = s.key_asked;
  s.key_consumed = false;
  s.key_cv.notify_all();
  s.ended = true;
  s.ended_cv.notify_all();
}

}  // namespace

void atspi_start(std::function<void()> wake) {
  Shared& s = shared();
  if (s.thread.joinable()) return;
  s.stop = false;
  s.ended = false;
  s.wake_ui = std::move(wake);
  s.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wake_fd < 0) {
    logger().info("accessibility: no event descriptor; screen readers do not see the windows");
    return;
  }
  dbus_threads_init_default();
  s.accepting = true;
  try {
    s.thread = std::thread([&s] { run(s); });
  } catch (const std::system_error& e) {
    s.accepting = false;
    close(s.wake_fd);
    s.wake_fd = -1;
    logger().info("accessibility: no thread for the bus ({}); screen readers do not see the windows", e.what());
  }
}

void atspi_stop() {
  Shared& s = shared();
  if (!s.thread.joinable()) return;
  s.stop = true;
  poke(s);
  bool ended = false;
  {
    std::unique_lock lock(s.mutex);
    ended = s.ended_cv.wait_for(lock, kStopWait, [&s] { return s.ended; });
  }
  if (!ended) {
    // A bus call that does not return holds the thread: the exit goes on without it.
    logger().info("accessibility: the bus thread did not end within {} ms; the program ends without it",
                  kStopWait.count());
    s.thread.detach();
    return;
  }
  s.thread.join();
  close(s.wake_fd);
  s.wake_fd = -1;
}

void atspi_publish(uint64_t os_id, const AtspiFrame& frame, const TreeUpdate& tree, std::weak_ptr<A11yBridge> presses) {
  Shared& s = shared();
  if (!s.accepting.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(s.mutex);
    Handed& h = s.latest[os_id];
    if (h.tree && h.frame == frame && *h.tree == tree) return;
    h.frame = frame;
    h.tree = std::make_shared<const TreeUpdate>(tree);
    h.presses = std::move(presses);
    if (std::find(s.dirty.begin(), s.dirty.end(), os_id) == s.dirty.end()) s.dirty.push_back(os_id);
  }
  poke(s);
}

bool atspi_offers_keys() { return shared().on_bus.load(std::memory_order_relaxed); }

bool atspi_offer_key(const AtspiKey& key) {
  Shared& s = shared();
  if (!s.on_bus.load()) return false;
  std::unique_lock lock(s.mutex);
  const uint64_t asked = ++s.key_asked;
  s.key = key;
  lock.unlock();
  poke(s);
  lock.lock();
  // The thread's own wait ends first; this one only covers a thread busy elsewhere.
  const auto wait = std::chrono::milliseconds(s.registry_silent ? kAtspiKeyWaitSilentMs : kAtspiKeyWaitMs + 100);
  if (!s.key_cv.wait_for(lock, wait, [&] { return s.key_answered >= asked; })) {
    if (s.key_asked == asked) s.key.reset();
    s.registry_silent = true;
    lock.unlock();
    if (!s.key_wait_told.exchange(true))
      logger().info("accessibility: no answer for a key within {} ms; keys go on to the windows", wait.count());
    return false;
  }
  return s.key_consumed;
}

void atspi_window_closed(uint64_t os_id) {
  Shared& s = shared();
  if (!s.accepting.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(s.mutex);
    s.latest.erase(os_id);
    std::erase(s.dirty, os_id);
    s.closed.push_back(os_id);
  }
  poke(s);
}

}  // namespace korvid::ui::a11y
