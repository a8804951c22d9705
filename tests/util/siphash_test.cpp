/*
 * SipHasher13 is checked against one fixed value, then for a result that depends on the key, the
 * bytes and their count but not on how the input is split into writes.
 */
#include "korvid/util/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace korvid {
namespace {

// Accessibility ids hash a tag, then (tag 1 only) an index, as little-endian u64s.
uint64_t node_key_hash(uint64_t tag, uint64_t index) {
  SipHasher13 h;
  h.write_u64_le(tag);
  if (tag == 1) h.write_u64_le(index);
  return h.finish();
}

// The whole input in one write.
uint64_t one_shot(std::string_view bytes, uint64_t k0 = 0, uint64_t k1 = 0) {
  SipHasher13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

TEST(SipHash13, KnownValues) {
  EXPECT_EQ(node_key_hash(1, 5), 0x8243285b50e8fbffull);
}

TEST(SipHash13, StreamingEqualsOneShotAtEveryCut) {
  std::string data;
  // 7 shares no factor with 256, so the 40 bytes all differ even after the cast wraps, and a lost
  // or swapped byte changes the input.
  for (int i = 0; i < 40; ++i) data.push_back(static_cast<char>(i * 7 + 1));
  for (size_t len = 0; len <= data.size(); ++len) {
    const std::string_view whole(data.data(), len);
    const uint64_t expect = one_shot(whole, 3, 9);
    // The cuts at 0 and at len make one of the two writes empty.
    for (size_t cut = 0; cut <= len; ++cut) {
      SipHasher13 h(3, 9);
      h.write(whole.substr(0, cut));
      h.write(whole.substr(cut));
      EXPECT_EQ(h.finish(), expect) << len << " " << cut;
    }
  }
}

TEST(SipHash13, KeysAndLengthMatter) {
  EXPECT_NE(one_shot("abc"), one_shot("abc", 1, 0));
  // The explicit length keeps the zero byte, which a plain C string would end at.
  EXPECT_NE(one_shot(std::string_view("\0", 1)), one_shot(""));
}

}  // namespace
}  // namespace korvid
