// The streaming GET: body to a sink, Range, drops, error statuses, TLS rules.
#include <gtest/gtest.h>

#include "korvid/net/http.h"
#include "support/fake_binance.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace net = korvid::net;
using korvid::Status;
using korvid::test::FakeHttpServer;
using korvid::test::FakeResponse;

namespace {

// What the callbacks of get saw, kept apart from the returned StreamHead so that a test can check
// both. Nothing resets it: a second get with the same Got would add to body and heads.
struct Got {
  std::string body;
  int heads = 0;
  long status_at_head = 0;
};

korvid::Result<net::StreamHead> get(const net::StreamRequest& req, Got& got) {
  return net::http_stream_get(
      req,
      [&](const net::StreamHead& h) {
        ++got.heads;
        got.status_at_head = h.status;
        return Status{};
      },
      [&](std::string_view chunk) {
        got.body.append(chunk);
        return Status{};
      });
}

// The letters a to w repeat every 23 bytes, so data shifted by anything but a multiple of 23
// differs: offset 0 holds 'a', offset 150000 holds 'r' (150000 % 23 = 17).
std::string content(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

}  // namespace

TEST(HttpStream, RangeAnswersAndStatuses) {
  FakeHttpServer server;
  const std::string file = content(200000);  // several sink chunks
  server.fallback([&](const korvid::test::FakeRequest& r) { return FakeResponse::file(r, file); });
  struct Case {
    std::optional<uint64_t> from;
    long status;
    size_t body_from;  // npos: no body reaches the sink
  };
  // The last byte is at offset 199999, so starting at 150000 leaves 50000 bytes, while 200000 is
  // already past the end and gets 416.
  const Case cases[] = {
      {std::nullopt, 200, 0},
      {150000, 206, 150000},
      {200000, 416, std::string::npos},
  };
  for (const auto& c : cases) {
    Got got;
    net::StreamRequest req{server.base() + "/f.zip", c.from};
    auto head = get(req, got);
    // Even the 416 is an ok result: an HTTP error shows in the status, not as a failed call.
    ASSERT_TRUE(head.ok()) << head.error().message;
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(got.heads, 1);
    EXPECT_EQ(got.status_at_head, c.status);
    // npos has to be handled first, since substr throws out_of_range for a start beyond the end.
    EXPECT_EQ(got.body, c.body_from == std::string::npos ? std::string() : file.substr(c.body_from));
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].header("Range").has_value());
  EXPECT_EQ(seen[1].header("Range"), "bytes=150000-");
  EXPECT_FALSE(seen[1].header("Accept-Encoding").has_value());  // offsets are file offsets
}

TEST(HttpStream, DropKeepsWhatArrivedAndFails) {
  FakeHttpServer server;
  FakeResponse r{200, content(5000)};
  r.drop_after = 1200;
  server.route("GET", "/f.zip", r);
  Got got;
  auto head = get({server.base() + "/f.zip"}, got);
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error().kind, korvid::ErrorKind::Network);
  // Exactly the first 1200 bytes: the failure takes nothing back from the sink, and no retry adds
  // to it.
  EXPECT_EQ(got.body, content(5000).substr(0, 1200));
}

TEST(HttpStream, ErrorPagesAndCallbackErrors) {
  FakeHttpServer server;
  server.route("GET", "/f.zip", FakeResponse{200, content(100000)});
  Got got;
  auto missing = get({server.base() + "/nope.zip"}, got);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_TRUE(got.body.empty());  // the error page is not the file

  size_t seen = 0;
  auto refused = net::http_stream_get(
      {server.base() + "/f.zip"}, [](const net::StreamHead&) { return Status{}; },
      [&](std::string_view chunk) -> Status {
        seen += chunk.size();
        // The sink's own error must come back as the result of the whole call, with its message
        // unchanged.
        return korvid::Error(korvid::ErrorKind::Io, "disk full");
      });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "disk full");
  EXPECT_GT(seen, 0u);

  auto head_refused = net::http_stream_get(
      {server.base() + "/f.zip"},
      [](const net::StreamHead&) -> Status { return korvid::Error(korvid::ErrorKind::Invalid, "no"); },
      [](std::string_view) -> Status {
        ADD_FAILURE() << "body after a refused head";
        return {};
      });
  ASSERT_FALSE(head_refused.ok());
  EXPECT_EQ(head_refused.error().message, "no");

  Got plain;
  // Invalid rather than Network: the URL itself is refused, as plain http is allowed to loopback
  // hosts only.
  EXPECT_EQ(get({"http://example.com/f.zip"}, plain).error().kind, korvid::ErrorKind::Invalid);
}

TEST(HttpStream, VerifiesTls) {
  // Declared before the server, so it is destroyed after it and the directory of ca.pem lasts
  // through both requests.
  korvid::testing::TempDir dir;
  korvid::test::TlsTestServer server((dir.path() / "ca.pem").string(), "zipbytes");
  ASSERT_TRUE(server.ok());
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/f.zip";
  {
    korvid::testing::ScopedEnv none("KORVID_TEST_CA_FILE", nullptr);
    Got got;
    auto r = get({url}, got);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, korvid::ErrorKind::Network);
    EXPECT_TRUE(got.body.empty());
  }
  // Same server and URL as above, only the variable differs. It is set after a request has already
  // run in this process, so the CA setting must not be remembered from that first call.
  korvid::testing::ScopedEnv ca("KORVID_TEST_CA_FILE", server.ca_path().c_str());
  Got got;
  auto r = get({url}, got);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(got.body, "zipbytes");
}
