// Resumable archive download against a fake archive on loopback: checksums, resume, Range
// answers, stuck partials and a mirror that is down.
#include <gtest/gtest.h>

#include "korvid/history_load/archive_download.h"
#include "korvid/util/fileio.h"
#include "support/fake_archive.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace h = korvid::history_load;
using korvid::test::Checksum;
using korvid::test::FakeArchive;

namespace {

// A fixed seed makes runs agree, and the bytes vary along the file, so a resume at a wrong offset
// changes the content and with it the checksum. Unsigned overflow wraps by definition.
std::string file_bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string slurp(const std::filesystem::path& p) { return korvid::fs::read_file(p).value_or(std::string("<none>")); }

// A URL on a loopback port nothing listens on.
std::string dead_url() {
  korvid::test::FakeHttpServer gone;
  return gone.base();  // closed when `gone` goes
}

// Member order matters: `window` is given the address of `shared` and `progress` that of `window`,
// while `target` needs `dir`, and members are initialised as declared. A copied or moved Fixture
// would still point into the old one.
struct Fixture {
  korvid::testing::TempDir dir;
  FakeArchive archive;
  std::atomic<uint8_t> shared{0};
  h::WindowProgress window = h::progress_start(0, 1000, &shared);
  // The file spans the whole window, so its progress is the window's, and a finished download
  // alone shows as 50 in `shared`.
  h::FileProgress progress{h::TimeSpan{0, 1000}, 0, 100, &window};
  std::filesystem::path target = dir.path() / "binance_futures" / "BTCUSDT" / "trades-2024-01-02.zip";
  std::string path = "/f.zip";
  std::string url() const { return archive.base() + path; }
  korvid::Result<uint64_t> run(std::vector<std::string> urls, bool reuse = false) {
    return h::download_archive_file(target, reuse, urls, progress);
  }
};

}  // namespace

TEST(ArchiveDownload, FreshResumedAndRangeIgnored) {
  const std::string bytes = file_bytes(300000);
  struct Case {
    const char* name;
    size_t partial;           // bytes of the file already in the partial
    bool garbage_partial;     // the partial holds other bytes
    bool ignore_range;        // the host answers 200 to a Range
    std::optional<size_t> drop;  // the first answer drops after so many bytes
    size_t requests;          // GETs of the file
  };
  // In the second row the first answer stops at 120000 bytes and the next GET asks for the rest
  // from there. In the last row the host sends the whole file, so the 100000 'x' bytes must be
  // thrown away; appending to them would give 400000 bytes.
  const Case cases[] = {
      {"fresh 200", 0, false, false, std::nullopt, 1},
      {"206 resume after a drop", 0, false, false, 120000, 2},
      {"206 resume of an old partial", 100000, false, false, std::nullopt, 1},
      {"200 to a Range", 100000, true, true, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.archive.put(f.path, bytes);
    if (c.ignore_range) f.archive.ignore_range(f.path);
    if (c.drop) f.archive.drop_next(f.path, *c.drop);
    std::filesystem::create_directories(f.target.parent_path());
    if (c.partial > 0) {
      std::string part = c.garbage_partial ? std::string(c.partial, 'x') : bytes.substr(0, c.partial);
      ASSERT_TRUE(korvid::fs::write_file_atomic(h::archive_partial_path(f.target), part).ok());
    }
    // The same URL is listed twice so that a dropped answer has a second try. In the other rows a
    // GET count of 1 shows the second entry was not needed.
    auto r = f.run({f.url(), f.url()});
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The result is the size of the finished file: a resume that fetched 200000 bytes still
    // reports 300000.
    EXPECT_EQ(*r, bytes.size());
    EXPECT_EQ(slurp(f.target), bytes);
    EXPECT_FALSE(std::filesystem::exists(h::archive_partial_path(f.target)));
    EXPECT_EQ(f.archive.gets(f.path), c.requests);
    auto seen = f.archive.server().requests();
    if (c.drop) {
      EXPECT_EQ(seen.back().header("Range"), "bytes=120000-");
    }
    if (c.partial) {
      EXPECT_EQ(seen.back().header("Range"), "bytes=" + std::to_string(c.partial) + "-");
    }
    EXPECT_EQ(f.shared.load(), 50);  // the download fills the first half
  }
}

TEST(ArchiveDownload, ChecksumDecidesBeforeTheRename) {
  const std::string bytes = file_bytes(50000);
  struct Case {
    Checksum checksum;
    const char* warn;
  };
  const Case cases[] = {
      {Checksum::Wrong, "— checksum mismatch (published eeee"},
      {Checksum::Missing, "— no published checksum: "},
  };
  for (const auto& c : cases) {
    Fixture f;
    korvid::testing::LogCapture log;
    f.archive.put(f.path, bytes, c.checksum);
    // Both entries name the same URL, so a second try after the failure would show in the GET
    // counts below.
    auto r = f.run({f.url(), f.url()});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(log.contains("archive: " + f.url() + " " + c.warn)) << c.warn;
    EXPECT_FALSE(std::filesystem::exists(f.target));
    // A partial left here would let a later run resume from bytes that have already failed the
    // check.
    EXPECT_FALSE(std::filesystem::exists(h::archive_partial_path(f.target)));
    EXPECT_LE(f.archive.gets(f.path), 1u);  // the period fails: the other host is not asked
    EXPECT_EQ(f.archive.gets(f.path + ".CHECKSUM"), 1u);
  }
  Fixture f;
  korvid::testing::LogCapture log;
  f.archive.put(f.path, bytes, Checksum::Wrong);
  ASSERT_FALSE(f.run({f.url()}).ok());
  EXPECT_TRUE(log.contains(", received " + korvid::test::sha256_hex(bytes) + ")"));
}

TEST(ArchiveDownload, StuckCompletePartialIsVerified) {
  const std::string bytes = file_bytes(40000);
  for (bool right : {true, false}) {
    Fixture f;
    f.archive.put(f.path, bytes);
    std::filesystem::create_directories(f.target.parent_path());
    // Both partials have the full length, so size cannot tell them apart and the checksum has to.
    std::string part = right ? bytes : std::string(bytes.size(), 'z');
    ASSERT_TRUE(korvid::fs::write_file_atomic(h::archive_partial_path(f.target), part).ok());
    auto r = f.run({f.url()});
    // A wrong partial fails this run even though the host has the right bytes. Its removal lets
    // the next run start from zero.
    EXPECT_EQ(r.ok(), right);
    EXPECT_EQ(std::filesystem::exists(f.target), right);
    if (right) {
      EXPECT_EQ(slurp(f.target), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(h::archive_partial_path(f.target)));
  }
}

TEST(ArchiveDownload, MirrorDownAndNoHost) {
  const std::string bytes = file_bytes(1000);
  Fixture f;
  korvid::testing::LogCapture log;
  f.archive.put(f.path, bytes);
  const std::string dead = dead_url() + f.path;
  // An unreachable host is logged and the next one asked, unlike a checksum failure, which ends
  // the run. The target's folder is not made here, so the download has to create it.
  auto r = f.run({dead, f.url()});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(log.contains("archive: " + dead + ": "));
  EXPECT_TRUE(log.contains("archive: " + f.url() + " — 1000 B"));

  // Every host failing keeps the last error.
  Fixture g;
  auto down = g.run({dead, dead});
  ASSERT_FALSE(down.ok());
  // With position 0, rfind tests for a prefix.
  EXPECT_EQ(down.error().message.rfind("download: ", 0), 0u);
  // A file the archive does not have (a day not yet published) has no checksum either.
  auto missing = g.run({g.archive.base() + "/gone.zip"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message.rfind("no published checksum: ", 0), 0u);

  // An empty list is an error too, so a caller cannot take it for a finished file.
  auto none = g.run({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "download: archive: no host to ask");
}

TEST(ArchiveDownload, ReuseTakesTheCachedFile) {
  Fixture f;
  korvid::testing::LogCapture log;
  std::filesystem::create_directories(f.target.parent_path());
  ASSERT_TRUE(korvid::fs::write_file_atomic(f.target, "cached").ok());
  // The file is taken as it stands: no request goes out, not even for its checksum, and its 6
  // bytes are the result.
  auto r = f.run({f.url()}, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 6u);
  EXPECT_TRUE(f.archive.server().requests().empty());
  EXPECT_TRUE(log.contains("archive: reusing the cached file " + f.target.string()));
}

TEST(ArchiveDownload, ChecksumAndRangeTexts) {
  const std::string sum(64, 'A');
  // The digest comes back in lower case whatever case was published, and the file name after it is
  // dropped.
  EXPECT_EQ(h::parse_checksum_file(sum + "  BTCUSDT-trades-2024-01.zip\n"), std::string(64, 'a'));
  EXPECT_FALSE(h::parse_checksum_file("abc  x.zip"));
  // The length is right here, but 'g' is not a hex digit.
  EXPECT_FALSE(h::parse_checksum_file(std::string(64, 'g')));
  // An asterisk in place of the range gives a total but no start, the form HTTP uses when a
  // requested range cannot be met.
  EXPECT_EQ(h::content_range_total("bytes */4000"), 4000u);
  EXPECT_EQ(h::content_range_total("bytes 10-3999/4000"), 4000u);
  EXPECT_EQ(h::content_range_start("bytes 10-3999/4000"), 10u);
  EXPECT_FALSE(h::content_range_start("bytes */4000"));
}
