/*
 * Packs a run of prints into one payload and reads it back, keeping time and price as differences
 * from the print before, so close neighbours take few bytes. Encoding writes by offset into an
 * oversized string, adds the sides as a bitmap once the varints are down, then trims the string.
 * Decoding finds the bitmap by counting back from the payload's end, replays the running sums and
 * returns the output vector to its former length when a check fails. The other entry points wrap
 * the two appending functions, and no state outlives a call.
 */
#include "korvid/core/print_codec.h"

#include <cstring>
#include <limits>

#include "korvid/core/history_file.h"

namespace korvid::core {
namespace {

// Folds the sign into bit 0 so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3. The
// right shift copies the sign bit, giving all ones for a negative.
inline uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline int64_t unzigzag(uint64_t v) { return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1)); }

// Low seven bits go first, and each byte but the last has its top bit set: 300 becomes AC 02. Room
// is not checked here; up to kVarintMax bytes must be free at p.
inline unsigned char* put_varint(unsigned char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return p;
}

// Reads one LEB128 integer of at most 10 bytes inside [p, end); false when it runs out or
// its 10th byte still has the continuation bit.
inline bool get_varint(const unsigned char*& p, const unsigned char* end, uint64_t& out) {
  if (p < end && *p < 0x80) {
    out = *p++;
    return true;
  }
  uint64_t v = 0;
  for (unsigned i = 0; i < kVarintMax; ++i) {
    if (p >= end) return false;
    unsigned char b = *p++;
    v |= static_cast<uint64_t>(b & 0x7f) << (7 * i);  // bits past 64 of the 10th byte drop
    if (b < 0x80) {
      out = v;
      return true;
    }
  }
  return false;
}

// Overflow needs operands of opposite sign, so comparing them tells which limit to clamp to. Two
// non-negative prices never get there.
inline int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) {
    return a > b ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

}  // namespace

void encode_print_block_append(std::string& out, std::span<const Print> prints) {
  const size_t n = prints.size();
  const size_t bitmap = (n + 7) / 8;
  const size_t start = out.size();
  // Five bytes a print covers busy markets; the loop grows the buffer only for rare wide deltas.
  size_t cap = start + kPrintBlockPrefix + 5 * n + n / 8 + 1 + 3 * kVarintMax;
  out.resize(cap);
  auto* base = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(base + start, kPrintBlockTag.data(), 4);
  put_u32(base + start + 4, static_cast<uint32_t>(n));
  size_t pos = start + kPrintBlockPrefix;
  int64_t prev_time = 0;
  int64_t prev_price = 0;
  for (const Print& p : prints) {
    // Room for three longest varints and the bitmap is secured before each print, since put_varint
    // writes unchecked. Growing may move the string, so the position is kept as an offset and base
    // is taken again.
    if (cap - pos < 3 * kVarintMax + bitmap) {
      cap = cap * 2 + 3 * kVarintMax + bitmap;
      out.resize(cap);
      base = reinterpret_cast<unsigned char*>(out.data());
    }
    unsigned char* w = base + pos;
    // Subtracting as unsigned wraps where a signed overflow would be undefined. The first delta is
    // the time itself: 1000, 1003 are stored as 1000 and 3.
    uint64_t dt = static_cast<uint64_t>(p.time) - static_cast<uint64_t>(prev_time);
    w = put_varint(w, zigzag(static_cast<int64_t>(dt)));
    w = put_varint(w, zigzag(saturating_sub(p.price, prev_price)));
    w = put_varint(w, p.qty);
    pos = static_cast<size_t>(w - base);
    prev_time = p.time;
    prev_price = p.price;
  }
  if (cap - pos < bitmap) out.resize(pos + bitmap);
  base = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* bm = base + pos;
  size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    unsigned acc = 0;
    for (size_t k = 0; k < 8; ++k) acc = (acc << 1) | (prints[j + k].side != 0 ? 1u : 0u);
    *bm++ = static_cast<unsigned char>(acc);
  }
  if (j < n) {
    unsigned acc = 0;
    size_t left = n - j;
    // Moves a partial byte up so its first print still sits at bit 7: sides 1, 0, 1 give 101, then
    // A0.
    for (size_t k = 0; k < left; ++k) acc = (acc << 1) | (prints[j + k].side != 0 ? 1u : 0u);
    *bm++ = static_cast<unsigned char>(acc << (8 - left));
  }
  out.resize(pos + bitmap);
}

std::string encode_print_block(std::span<const Print> prints) {
  std::string out;
  encode_print_block_append(out, prints);
  return out;
}

bool decode_print_block_into(std::string_view payload, std::vector<Print>& out) {
  out.clear();
  return decode_print_block_append(payload, out);
}

bool decode_print_block_append(std::string_view payload, std::vector<Print>& out) {
  const size_t base_len = out.size();
  if (payload.size() < kPrintBlockPrefix || payload.substr(0, 4) != kPrintBlockTag) return false;
  const auto* base = bytes_of(payload);
  const uint64_t count = get_u32(base + 4);
  const uint64_t bitmap = (count + 7) / 8;
  if (payload.size() < kPrintBlockPrefix + bitmap) return false;
  const unsigned char* p = base + kPrintBlockPrefix;
  const unsigned char* end = base + payload.size() - bitmap;
  const uint64_t body = static_cast<uint64_t>(end - p);
  if (body < count) return false;
  // Every print takes at least three bytes; a shorter body cannot hold them, so the
  // reservation below stays proportional to the input.
  if (body / 3 < count) return false;
  out.resize(base_len + static_cast<size_t>(count));
  Print* o = out.data() + base_len;
  int64_t time = 0;
  int64_t price = 0;
  for (uint64_t j = 0; j < count; ++j) {
    uint64_t t, pr, q;
    // The sums are checked as they build up: an overflow, a negative time or price, or a quantity
    // beyond 32 bits refuses the whole payload.
    if (!get_varint(p, end, t) || !get_varint(p, end, pr) || !get_varint(p, end, q) ||
        __builtin_add_overflow(time, unzigzag(t), &time) || time < 0 ||
        __builtin_add_overflow(price, unzigzag(pr), &price) || price < 0 || q > UINT32_MAX) {
      out.resize(base_len);
      return false;
    }
    o[j].time = time;
    o[j].price = price;
    o[j].qty = static_cast<uint32_t>(q);
  }
  const unsigned char* bm = end;
  for (uint64_t j = 0; j < count; ++j) {
    // Print 10, for instance, is bit 5 of byte 1.
    o[j].side = static_cast<uint8_t>((bm[j >> 3] >> (7 - (j & 7))) & 1);
  }
  return true;
}

std::optional<std::vector<Print>> decode_print_block(std::string_view payload) {
  std::vector<Print> out;
  if (!decode_print_block_into(payload, out)) return std::nullopt;
  return out;
}

}  // namespace korvid::core
