// The windows' accessibility trees on AT-SPI 2, the bus the Linux screen readers read. The
// org.a11y.atspi interfaces are served straight over libdbus by one thread of the bridge's
// own: it finds the accessibility bus, registers the application "Korvid" with the registry,
// answers the readers' questions from the trees last handed to it, tells the bus what changed
// when a frame changed a tree, and queues a reader's press through the window's own adapter
// (A11yBridge::request), as the dump's tree press does. No bus, or one that fails: a log line
// and the program runs as without it. Every wait of the thread is bounded, so is its stop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvid/ui/a11y/node.h"

namespace korvid::ui::a11y {

class A11yBridge;

// Starts the bridge's thread; never waits for the bus. `wake` wakes the UI loop once a press
// was queued (called on the bridge's thread).
void atspi_start(std::function<void()> wake);
// Leaves the bus and joins the thread (within about a second).
void atspi_stop();

struct AtspiFrame {
  std::string title;
  int32_t x = 0, y = 0;  // the client area's origin on the screen, physical pixels
  bool active = false;   // the window holds the keyboard focus
  friend bool operator==(const AtspiFrame&, const AtspiFrame&) = default;
};

// A frame of window `os_id` built `tree`: a comparison when nothing changed, nothing at all
// while no bus is in sight; `presses` takes the readers' presses on its nodes.
void atspi_publish(uint64_t os_id, const AtspiFrame& frame, const TreeUpdate& tree, std::weak_ptr<A11yBridge> presses);
// The window closed: its frame leaves the bus.
void atspi_window_closed(uint64_t os_id);

// A key as the toolkits tell the registry's device event controller of it.
struct AtspiKey {
  bool pressed = true;
  int32_t keysym = 0;
  uint32_t keycode = 0;    // the X keycode
  uint32_t modifiers = 0;  // the X modifier state before the key
  int32_t time = 0;        // the X server's time of the key, ms
  std::string text;        // what the key types, else its keysym's name
  bool is_text = false;
  friend bool operator==(const AtspiKey&, const AtspiKey&) = default;
};
// A registry that has not answered a key within this is taken as not consuming it.
inline constexpr int kAtspiKeyWaitMs = 500;
// Once a key went unanswered, the next keys wait only this long until the registry answers one:
// a hung registry does not hold every key (and the windows' frames) for the whole wait.
inline constexpr int kAtspiKeyWaitSilentMs = 50;
// True while the bridge is on a bus: keys are offered to it then.
bool atspi_offers_keys();
// Offers a key to the screen readers' keystroke listeners before the program acts on it; true
// when one consumed it. False at once without a bus; waits at most about kAtspiKeyWaitMs, or
// kAtspiKeyWaitSilentMs while the registry has left the last key unanswered.
bool atspi_offer_key(const AtspiKey& key);

// What a changed tree tells the bus about the nodes both trees hold.
enum class AtspiChange : uint8_t { ChildRemoved, ChildAdded, Name, Bounds, Checked, Expanded, TextDeleted, TextInserted };
struct AtspiEvent {
  AtspiChange change = AtspiChange::Name;
  NodeId node = 0;
  NodeId child = 0;   // the child added or removed
  int32_t index = 0;  // its index among the node's children (before a removal, after an addition); a text
                      // change's first character
  bool on = false;    // the new state of a Checked or Expanded change
  std::string text{};  // the characters a value's change took out or put in
  friend bool operator==(const AtspiEvent&, const AtspiEvent&) = default;
};
// Per parent its removals from the last index down, then its additions from the first up, so
// a reader that keeps the children in a list can follow each event as it comes. A value that
// changed is told as the characters taken out, then those put in, between the parts it kept.
std::vector<AtspiEvent> atspi_tree_changes(const TreeUpdate& before, const TreeUpdate& after);

}  // namespace korvid::ui::a11y
