// The exit's end of every request, in a program of its own (it is never undone): a request, a
// streaming download and a WebSocket connect waiting on a peer that never answers all end
// once it is called, long before their own time-outs; a request after it fails at once.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "korvid/net/http.h"
#include "korvid/net/ws.h"
#include "korvid/runtime/block_on.h"
#include "support/silent_listener.h"

namespace korvid::net {
namespace {

using namespace std::chrono_literals;

TEST(EndAllRequests, EndsWhatWaitsOnASilentPeerAndRefusesWhatComesAfter) {
  testing::SilentListener peer;
  ASSERT_NE(peer.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(peer.port());
  auto client = HttpClient::create(60);
  ASSERT_TRUE(client.ok());
  auto request = std::async(std::launch::async, [&] { return client->send({"GET", "http://" + host + "/x", {}}); });
  auto stream = std::async(std::launch::async, [&] {
    return http_stream_get({"http://" + host + "/file.zip"}, nullptr, [](std::string_view) { return Status{}; });
  });
  auto ws = std::async(std::launch::async, [&] {
    boost::asio::io_context ioc;
    return rt::block_on(ioc, WsStream::connect("ws://" + host + "/stream", std::chrono::seconds(60)));
  });
  const auto asked = std::chrono::steady_clock::now() + 20s;
  while (peer.accepted() < 3 && std::chrono::steady_clock::now() < asked) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(peer.accepted(), 3) << "not every request reached the peer";
  std::this_thread::sleep_for(200ms);  // each is waiting for an answer now
  EXPECT_FALSE(requests_ended());

  const auto ended_at = std::chrono::steady_clock::now();
  end_all_requests();
  EXPECT_TRUE(requests_ended());
  // Bounded far below the 60-s time-outs the three were given.
  ASSERT_EQ(request.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(stream.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(ws.wait_for(10s), std::future_status::ready);
  // Woken, not left to the next turn of a transfer's 1-s wait (tens of ms here, a second unwoken).
  EXPECT_LT(std::chrono::steady_clock::now() - ended_at, 500ms);
  const auto r = request.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Network);
  EXPECT_EQ(r.error().message, "запрос прерван: программа закрывается");
  const auto st = stream.get();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "запрос прерван: программа закрывается");
  EXPECT_FALSE(ws.get().ok());

  // Later ones never reach the peer.
  EXPECT_FALSE(client->send({"GET", "http://" + host + "/y", {}}).ok());
  boost::asio::io_context ioc;
  EXPECT_FALSE(rt::block_on(ioc, WsStream::connect("ws://" + host + "/again", std::chrono::seconds(60))).ok());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(peer.accepted(), 3);
}

}  // namespace
}  // namespace korvid::net
