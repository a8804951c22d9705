// Queued texts and the keys of the text layer's caches. No shaping or GPU here: the text
// layer (text/text_context.h) shapes and draws what these records describe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <absl/container/node_hash_map.h>

#include "korvid/ui/render/color.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/util/fnv.h"

namespace korvid::ui::render {

// One queued text. `clip` is (left, top, right, bottom); `max_width` +inf means the window's
// width; `color` stays as settings store it (not linear).
struct TextRun {
  std::string text;
  std::optional<std::string> family;  // absent: the default families
  std::optional<ClipRect> clip;
  float x = 0, y = 0;  // top-left of the laid-out text
  float max_width = std::numeric_limits<float>::infinity();
  float size = 13.0f;
  PackedRgba color = 0;
  bool monospace = false;  // "Hack"; wins over `family`
  std::uint8_t style = 0;  // 0 normal, 1 italic, 2 oblique
  bool bold = false;
};

// What the layout cache is keyed by: position, colour, clip and width limit are not in it.
struct TextLayoutKey {
  std::string text;
  std::optional<std::string> family;
  std::uint32_t size_bits = 0;
  bool monospace = false;
  std::uint8_t style = 0;
  bool bold = false;
  friend bool operator==(const TextLayoutKey&, const TextLayoutKey&) = default;
};

// Not noexcept: the standard maps then keep each key's hash, so a lookup compares hashes
// along its bucket instead of hashing the texts of the keys it passes.
struct TextLayoutKeyHash {
  std::size_t operator()(const TextLayoutKey& k) const;
};

std::uint32_t float_bits(float f);
TextLayoutKey text_layout_key(const TextRun& run);
std::vector<TextLayoutKey> text_layout_keys(const std::vector<TextRun>& runs);

// ---- width cache keys ---------------------------------------------------------------------

using korvid::fnv1a64;
using korvid::fnv1a64_continue;
using korvid::kFnvOffset;
using korvid::kFnvPrime;

std::uint64_t width_key_sans(std::string_view text, float size);
std::uint64_t width_key_mono(std::string_view text, float size);

// ---- run queues ---------------------------------------------------------------------------

struct TextQueues {
  std::vector<TextRun> main;
  std::vector<TextRun> overlay;
};

void push_text_run_at(TextQueues& q, std::string_view text, float x, float y, float size, PackedRgba color,
                      std::optional<ClipRect> clip);
void text_queue_push_clipped(TextQueues& q, std::string_view text, float x, float y, float size, PackedRgba color);
void text_queue_push_overlay(TextQueues& q, TextRun run);
// Removes the main runs whose position lies in (x, y, w, h), edges included.
void text_queue_drop_in_rect(TextQueues& q, float x, float y, float w, float h);

// ---- layout cache ---------------------------------------------------------------------------

// Shaped layouts by key; evicts in insertion order, except that a layout the frame being
// prepared queues is not evicted while an older one is not queued: it goes to the back
// instead, so a text still on screen is neither dropped from its frame nor shaped again.
// A frame that alone queues more than the capacity still evicts its own oldest.
template <class Layout>
class LayoutCache {
 public:
  static constexpr std::size_t kCapacity = 4096;

  explicit LayoutCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  const Layout* find(const TextLayoutKey& k) const {
    auto it = layouts_.find(k);
    return it == layouts_.end() ? nullptr : &it->second.layout;
  }
  bool contains(const TextLayoutKey& k) const { return layouts_.count(k) != 0; }
  std::size_t size() const { return layouts_.size(); }
  std::uint64_t inserted() const { return inserted_; }
  const std::deque<TextLayoutKey>& recent() const { return recent_; }

  // Starts a frame: nothing is queued in it yet.
  void begin_frame() {
    ++frame_;
    queued_ = 0;
    evicted_queued_ = false;
  }
  // Notes that the frame queues `k` and gives its layout (none when not cached); the key
  // keeps its place.
  const Layout* mark_queued(const TextLayoutKey& k) {
    auto it = layouts_.find(k);
    if (it == layouts_.end()) return nullptr;
    mark(it->second);
    return &it->second.layout;
  }
  // Whether this frame evicted a layout it queued (pointers from it may then be stale).
  bool evicted_queued() const { return evicted_queued_; }

  // A present key moves to the back and takes the new layout; a new key first evicts the
  // oldest insertion not queued this frame when full. The stored key counts as queued.
  // Gives the stored layout.
  const Layout* put(TextLayoutKey k, Layout v) {
    auto it = layouts_.find(k);
    if (it != layouts_.end()) {
      for (auto r = recent_.begin(); r != recent_.end(); ++r) {
        if (*r == k) {
          recent_.erase(r);
          break;
        }
      }
      it->second.layout = std::move(v);
      mark(it->second);
      recent_.push_back(std::move(k));
      return &it->second.layout;
    }
    if (layouts_.size() >= capacity_ && !recent_.empty()) evict_one();
    recent_.push_back(k);
    Entry& e = layouts_.emplace(std::move(k), Entry{std::move(v), 0}).first->second;
    mark(e);
    ++inserted_;
    return &e.layout;
  }

 private:
  struct Entry {
    Layout layout;
    std::uint64_t frame;  // the last frame that queued it (0: none)
  };

  void mark(Entry& e) {
    if (e.frame == frame_) return;
    e.frame = frame_;
    ++queued_;
  }

  void evict_one() {
    // Every entry queued this frame: the oldest goes, as there is no other.
    const bool all_queued = queued_ >= layouts_.size();
    for (;;) {
      auto it = layouts_.find(recent_.front());
      if (all_queued || it->second.frame != frame_) {
        if (it->second.frame == frame_) {
          --queued_;
          evicted_queued_ = true;
        }
        layouts_.erase(it);
        recent_.pop_front();
        return;
      }
      recent_.push_back(std::move(recent_.front()));
      recent_.pop_front();
    }
  }

  std::size_t capacity_;
  std::deque<TextLayoutKey> recent_;
  // Nodes: the layouts handed out stay where they are while others come and go.
  absl::node_hash_map<TextLayoutKey, Entry, TextLayoutKeyHash> layouts_;
  std::uint64_t inserted_ = 0;
  std::uint64_t frame_ = 1;
  std::size_t queued_ = 0;  // entries whose `frame` is `frame_`
  bool evicted_queued_ = false;
};

// ---- text areas -------------------------------------------------------------------------------

struct TextBounds {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const TextBounds&, const TextBounds&) = default;
};

// The run's clip truncated toward zero and saturated, or the whole viewport.
TextBounds text_area_bounds(const std::optional<ClipRect>& clip, float width, float height);
// Width or height to the viewport's unsigned size: truncated, NaN and negatives 0, saturated.
std::uint32_t viewport_extent(float v);
// The width a run is laid out with: its own limit when finite, else the window's; never < 0.
float run_wrap_width(const TextRun& run, float window_width);

}  // namespace korvid::ui::render
