// URL rules of the network layer: what may be logged, and which schemes reach which hosts.
#include <gtest/gtest.h>

#include "korvid/net/http.h"
#include "korvid/net/ws.h"
#include "korvid/runtime/block_on.h"
#include "support/fake_binance.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

#include <cstdlib>
#include <optional>

namespace net = korvid::net;

TEST(Urls, RedactDropsQueryAndFragment) {
  EXPECT_EQ(net::redact_url("https://fapi.example/fapi/v1/order?symbol=X&signature=abc"),
            "https://fapi.example/fapi/v1/order");
  EXPECT_EQ(net::redact_url("http://127.0.0.1:8080?x=1#f"), "http://127.0.0.1:8080");
  EXPECT_EQ(net::redact_url("wss://[::1]:9443/stream?streams=a"), "wss://[::1]:9443/stream");
  EXPECT_EQ(net::redact_url("garbage"), "<адрес>");
  EXPECT_EQ(net::redact_url("https://user:pw@host/x"), "<адрес>");
}

TEST(Urls, PlainOnlyOnLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.example/x", true},
      {"wss://stream.example:9443/s", true},
      {"http://127.0.0.1:1/x", true},
      {"ws://localhost:5/x", true},
      {"http://[::1]:5/x", true},
      {"http://127.1.2.3/x", true},
      {"http://example.com/x", false},
      {"ws://10.0.0.1/x", false},
      {"http://127.0.0.1.evil.com/x", false},
      {"http://127.0.0.256/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"http://user@127.0.0.1/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(net::url_scheme_allowed(c.url), c.allowed) << c.url;
}

TEST(Http, HeadersAndMethodsOnLoopback) {
  korvid::test::FakeHttpServer server;
  server.route("PUT", "/k", korvid::test::FakeResponse{200, "{}", {{"X-Thing", "v"}}});
  auto client = net::HttpClient::create(5);
  ASSERT_TRUE(client.ok());
  net::HttpRequest req;
  req.method = "PUT";
  req.url = server.base() + "/k?a=1";
  req.headers.emplace_back("X-MBX-APIKEY", "key");
  auto resp = client->send(req);
  ASSERT_TRUE(resp.ok()) << resp.error().message;
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->header("x-thing"), "v");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].query, "a=1");
  EXPECT_EQ(seen[0].header("x-mbx-apikey"), "key");
  req.url = "http://example.com/k";
  EXPECT_EQ(client->send(req).error().kind, korvid::ErrorKind::Invalid);
}

TEST(Ws, RefusesPlainToRemoteHosts) {
  boost::asio::io_context ioc;
  auto r = korvid::rt::block_on(ioc, net::WsStream::connect("ws://example.com/stream", std::chrono::seconds(1)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, korvid::ErrorKind::Invalid);
}

// wss: TCP, then TLS with the chain checked, then the WebSocket handshake, which this server
// (plain HTTPS, status 200 to everything) refuses. The stream's TLS context reads the test CA
// once per process, so no other test here opens a wss stream.
TEST(Ws, TlsConnectsThenHandshakeIsRefusedByPlainHttps) {
  korvid::testing::TempDir dir;
  korvid::test::TlsTestServer server((dir.path() / "ca.pem").string(), "{}");
  ASSERT_TRUE(server.ok());
  korvid::testing::ScopedEnv ca_env("KORVID_TEST_CA_FILE", server.ca_path().c_str());
  boost::asio::io_context ioc;
  auto r = korvid::rt::block_on(
      ioc, net::WsStream::connect("wss://localhost:" + std::to_string(server.port()) + "/ws", std::chrono::seconds(5)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, korvid::ErrorKind::Network);
  EXPECT_EQ(r.error().message.rfind("handshake: ", 0), 0u) << r.error().message;
}

// TLS: the server's chain must lead to a trusted root and name the host; the test CA is
// trusted only through KORVID_TEST_CA_FILE.
TEST(Tls, VerifiesChainAndHostName) {
  korvid::testing::TempDir dir;
  korvid::test::TlsTestServer server((dir.path() / "ca.pem").string(), R"({"ok":true})");
  ASSERT_TRUE(server.ok());
  const std::string port = std::to_string(server.port());
  net::HttpRequest req;

  std::optional<korvid::testing::ScopedEnv> ca_env;
  ca_env.emplace("KORVID_TEST_CA_FILE", nullptr);
  auto untrusted = net::HttpClient::create(5);
  ASSERT_TRUE(untrusted.ok());
  req.url = "https://localhost:" + port + "/x";
  auto r1 = untrusted->send(req);
  ASSERT_FALSE(r1.ok());
  EXPECT_EQ(r1.error().kind, korvid::ErrorKind::Network);

  ca_env.reset();
  ca_env.emplace("KORVID_TEST_CA_FILE", server.ca_path().c_str());
  auto trusted = net::HttpClient::create(5);
  ca_env.reset();
  ASSERT_TRUE(trusted.ok());
  auto r2 = trusted->send(req);
  ASSERT_TRUE(r2.ok()) << r2.error().message;
  EXPECT_EQ(r2->body, R"({"ok":true})");

  // Same trusted chain, wrong name: the certificate names localhost and 127.0.0.1 only.
  req.url = "https://127.0.0.2:" + port + "/x";
  auto r3 = trusted->send(req);
  EXPECT_FALSE(r3.ok());
}
