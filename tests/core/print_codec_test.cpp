/*
 * Pins the print block format byte by byte and checks that encoding followed by decoding gives the
 * prints back. A block is a tag and a little-endian count, then variable-length integers for each
 * print, then a bitmap of sides at the very end. Hand-written hex blocks reach the decoder's
 * refusals, which a round trip cannot produce.
 */
#include "korvid/core/print_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvid::core {
namespace {

std::string hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15; a negative char would index before the digit table.
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string unhex(std::string_view h) {
  std::string out;
  // The condition amounts to i < h.size(); each step of 3 passes two digits and the space after
  // them.
  for (size_t i = 0; i + 1 < h.size() + 1; i += 3)
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(PrintCodec, WorkedExampleIsByteExact) {
  std::vector<Print> prints{
      {1700000000, 4200000000, 3, 1}, {1700000000, 4200100000, 1, 0}, {1700000001, 4199900000, 250, 1}};
  std::string bytes = encode_print_block(prints);
  // After the 8-byte header, times and prices are zigzag deltas from the previous print, the first
  // from 0, and quantities are plain. The second price rises by 100000, zigzag 200000, giving C0
  // 9A 0C; the third falls by 200000, zigzag 399999, giving FF B4 18. Sides 1, 0, 1 fill the last
  // byte from its high bit: 1010 0000 is A0.
  EXPECT_EQ(hex(bytes), "50 52 43 31 03 00 00 00 80 C4 9F D5 0C 80 A8 B7 A5 1F 03 00 C0 9A 0C 01 02 FF B4 18 FA 01 A0");
  ASSERT_EQ(bytes.size(), 31u);
  auto back = decode_print_block(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, prints);
}

TEST(PrintCodec, EmptyListIsEightBytes) {
  std::string bytes = encode_print_block({});
  EXPECT_EQ(hex(bytes), "50 52 43 31 00 00 00 00");
  auto back = decode_print_block(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

TEST(PrintCodec, NinePrintsUseTwoBitmapBytes) {
  std::vector<Print> prints;
  for (int i = 0; i < 9; ++i) prints.push_back({100 + i, 5000, 1, static_cast<uint8_t>(i == 8 ? 1 : 0)});
  std::string bytes = encode_print_block(prints);
  EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]), 0x00);
  // The ninth side opens a second bitmap byte and takes its highest bit.
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0x80);
  EXPECT_EQ(*decode_print_block(bytes), prints);
}

TEST(PrintCodec, WideDeltasSaturateOrWrap) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The price jump from 0 to max and back fits; a time far ahead of 0 wraps and comes back.
  std::vector<Print> prints{{kMax, 0, UINT32_MAX, 1}, {0, kMax, 0, 0}, {5, 0, 7, 1}};
  auto back = decode_print_block(encode_print_block(prints));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, prints);
  // A negative price never comes out of a stored block: the saturated delta gives nothing.
  std::vector<Print> neg{{1, kMax, 1, 0}, {2, -kMax, 1, 0}};
  // The true delta is -2 * kMax, below the int64_t minimum; held at that minimum, it brings the
  // price back as kMax + min = -1.
  EXPECT_FALSE(decode_print_block(encode_print_block(neg)));
}

TEST(PrintCodec, SideOutsideZeroOneIsStoredAsOne) {
  std::vector<Print> prints{{1, 1, 1, 7}};
  EXPECT_EQ((*decode_print_block(encode_print_block(prints)))[0].side, 1);
}

TEST(PrintCodec, MalformedPayloadsDecodeToNothing) {
  const std::string good =
      unhex("50 52 43 31 03 00 00 00 80 C4 9F D5 0C 80 A8 B7 A5 1F 03 00 C0 9A 0C 01 02 FF B4 18 FA 01 A0");
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string long_count = good;
  long_count[4] = 4;  // claims a fourth print the body does not hold
  // Nine bytes carry 63 bits, so a tenth has room for one more and must not ask for an eleventh.
  std::string tenth_byte = unhex("50 52 43 31 01 00 00 00 FF FF FF FF FF FF FF FF FF 80 00 00 00");
  // Drops the 01 that ends quantity 250 (FA 01); FA still says another byte follows, and the next
  // one is the bitmap.
  std::string into_bitmap = good.substr(0, good.size() - 2) + good.substr(good.size() - 1);
  std::string negative_time = unhex("50 52 43 31 01 00 00 00 01 00 00 80");        // zigzag 1 = -1
  std::string big_qty = unhex("50 52 43 31 01 00 00 00 00 00 80 80 80 80 10 80");  // 2^32
  // The tag case has a valid zero count, so only the tag can refuse it. Nine prints need two
  // bitmap bytes, but the last case has a one-byte body.
  std::vector<Case> cases{{"short", "PRC1\x01"},
                          {"tag", "PRX1" + std::string(4, '\0')},
                          {"count beyond body", long_count},
                          {"tenth byte continues", tenth_byte},
                          {"integer runs into bitmap", into_bitmap},
                          {"negative time", negative_time},
                          {"quantity over 32 bits", big_qty},
                          {"bitmap missing", unhex("50 52 43 31 09 00 00 00 00")}};
  for (const Case& c : cases) EXPECT_FALSE(decode_print_block(c.bytes)) << c.name;
}

TEST(PrintCodec, SpareBodyBytesAreIgnoredAndTenthByteLowBitLands) {
  std::string spare = unhex("50 52 43 31 01 00 00 00 02 04 06 AA BB 80");
  auto p = decode_print_block(spare);
  ASSERT_TRUE(p);
  // 02 and 04 are zigzag for 1 and 2, while quantity 06 stays 6. The side comes from the final 80,
  // past the spare AA BB.
  EXPECT_EQ((*p)[0], (Print{1, 2, 6, 1}));
  // A 10-byte quantity whose last byte is 01 is 2^63: over 32 bits.
  std::string ten = unhex("50 52 43 31 01 00 00 00 00 00 80 80 80 80 80 80 80 80 80 01 00");
  EXPECT_FALSE(decode_print_block(ten));
}

TEST(PrintCodec, RandomRoundTrip) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<Print> prints(rng() % 300);
    int64_t t = 1700000000, px = 100000000;
    for (Print& p : prints) {
      t += static_cast<int64_t>(rng() % 3);
      // Steps run from -1000 to 1000, and the floor at 0 matters because a negative price does not
      // decode.
      px = std::max<int64_t>(0, px + static_cast<int64_t>(rng() % 2001) - 1000);
      p = {t, px, static_cast<uint32_t>(rng()), static_cast<uint8_t>(rng() & 1)};
    }
    auto back = decode_print_block(encode_print_block(prints));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, prints);
  }
}

}  // namespace
}  // namespace korvid::core
